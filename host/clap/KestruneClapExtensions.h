#pragma once

// The CLAP declarations our wrapper needs beyond the 1.1.1 headers Debian ships: each written from
// the format's documentation with its identifier, and nothing else from the newer versions.

#include <clap/plugin.h>

#include <cstdint>

extern "C"
{
    //==================================================================================================
    // Parameter flag of 1.2: the stepped values are named choices, not numbers.

    enum
    {
        CLAP_PARAM_IS_ENUM = 1 << 16,
    };

    //==================================================================================================
    // Tail: how long the output rings on after the input falls silent.

    static constexpr const char CLAP_EXT_TAIL[] = "clap.tail";

    typedef struct clap_plugin_tail
    {
        /** In samples; INT32_MAX or more means the tail never ends. [main-thread, audio-thread] */
        uint32_t (*get) (const clap_plugin_t* plugin);
    } clap_plugin_tail_t;

    //==================================================================================================
    // File descriptors watched by the host's event loop, on its main thread.

    static constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };

    typedef struct clap_plugin_posix_fd_support
    {
        /** [main-thread] */
        void (*on_fd) (const clap_plugin_t* plugin, int fd, int flags);
    } clap_plugin_posix_fd_support_t;

    typedef struct clap_host_posix_fd_support
    {
        /** [main-thread] */
        bool (*register_fd) (const clap_host_t* host, int fd, int flags);
        bool (*modify_fd) (const clap_host_t* host, int fd, int flags);
        bool (*unregister_fd) (const clap_host_t* host, int fd);
    } clap_host_posix_fd_support_t;

    //==================================================================================================
    // Preset discovery: a factory the host asks for its providers, which list preset files.

    static constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
    /** The same factory under the name its draft had; hosts of that time ask for this one. */
    static constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
        "clap.preset-discovery-factory/draft-2";

    enum clap_preset_discovery_location_kind
    {
        CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
    };

    enum clap_preset_discovery_flags
    {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
        CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
        CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
        CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
    };

    typedef uint64_t clap_timestamp_t;

    /** Which plug-in a preset belongs to: the format's name ("clap") and the plug-in's id in it. */
    typedef struct clap_universal_plugin_id
    {
        const char* abi;
        const char* id;
    } clap_universal_plugin_id_t;

    typedef struct clap_preset_discovery_metadata_receiver
    {
        void* receiver_data;
        void (*on_error) (const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                          const char* error_message);
        /** False: stop sending this receiver anything. */
        bool (*begin_preset) (const struct clap_preset_discovery_metadata_receiver* receiver,
                              const char* name, const char* load_key);
        void (*add_plugin_id) (const struct clap_preset_discovery_metadata_receiver* receiver,
                               const clap_universal_plugin_id_t* plugin_id);
        void (*set_soundpack_id) (const struct clap_preset_discovery_metadata_receiver* receiver,
                                  const char* soundpack_id);
        void (*set_flags) (const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
        void (*add_creator) (const struct clap_preset_discovery_metadata_receiver* receiver,
                             const char* creator);
        void (*set_description) (const struct clap_preset_discovery_metadata_receiver* receiver,
                                 const char* description);
        void (*set_timestamps) (const struct clap_preset_discovery_metadata_receiver* receiver,
                                clap_timestamp_t creation_time, clap_timestamp_t modification_time);
        void (*add_feature) (const struct clap_preset_discovery_metadata_receiver* receiver,
                             const char* feature);
        void (*add_extra_info) (const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* key, const char* value);
    } clap_preset_discovery_metadata_receiver_t;

    typedef struct clap_preset_discovery_filetype
    {
        const char* name;
        const char* description;
        /** Without the dot. */
        const char* file_extension;
    } clap_preset_discovery_filetype_t;

    typedef struct clap_preset_discovery_location
    {
        uint32_t flags;
        const char* name;
        uint32_t kind;
        /** A folder or a file for the FILE kind; null for the PLUGIN kind. */
        const char* location;
    } clap_preset_discovery_location_t;

    typedef struct clap_preset_discovery_soundpack
    {
        uint32_t flags;
        const char* id;
        const char* name;
        const char* description;
        const char* homepage_url;
        const char* vendor;
        const char* image_path;
        clap_timestamp_t release_timestamp;
    } clap_preset_discovery_soundpack_t;

    typedef struct clap_preset_discovery_provider_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
    } clap_preset_discovery_provider_descriptor_t;

    typedef struct clap_preset_discovery_provider
    {
        const clap_preset_discovery_provider_descriptor_t* desc;
        void* provider_data;
        /** Declares the file types and locations to the indexer. */
        bool (*init) (const struct clap_preset_discovery_provider* provider);
        void (*destroy) (const struct clap_preset_discovery_provider* provider);
        bool (*get_metadata) (const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                              const char* location,
                              const clap_preset_discovery_metadata_receiver_t* receiver);
        const void* (*get_extension) (const struct clap_preset_discovery_provider* provider,
                                      const char* extension_id);
    } clap_preset_discovery_provider_t;

    typedef struct clap_preset_discovery_indexer
    {
        clap_version_t clap_version;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        void* indexer_data;
        bool (*declare_filetype) (const struct clap_preset_discovery_indexer* indexer,
                                  const clap_preset_discovery_filetype_t* filetype);
        bool (*declare_location) (const struct clap_preset_discovery_indexer* indexer,
                                  const clap_preset_discovery_location_t* location);
        bool (*declare_soundpack) (const struct clap_preset_discovery_indexer* indexer,
                                   const clap_preset_discovery_soundpack_t* soundpack);
        const void* (*get_extension) (const struct clap_preset_discovery_indexer* indexer,
                                      const char* extension_id);
    } clap_preset_discovery_indexer_t;

    /** Every call thread-safe. */
    typedef struct clap_preset_discovery_factory
    {
        uint32_t (*count) (const struct clap_preset_discovery_factory* factory);
        const clap_preset_discovery_provider_descriptor_t* (*get_descriptor) (
            const struct clap_preset_discovery_factory* factory, uint32_t index);
        const clap_preset_discovery_provider_t* (*create) (
            const struct clap_preset_discovery_factory* factory,
            const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
    } clap_preset_discovery_factory_t;

    //==================================================================================================
    // Preset load: the host asks the plug-in to load a preset its discovery listed.

    static constexpr const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
    /** The same extension under the name its draft had. */
    static constexpr const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

    typedef struct clap_plugin_preset_load
    {
        /** True when the preset was loaded. [main-thread] */
        bool (*from_location) (const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                               const char* load_key);
    } clap_plugin_preset_load_t;

    typedef struct clap_host_preset_load
    {
        /** [main-thread] */
        void (*on_error) (const clap_host_t* host, uint32_t location_kind, const char* location,
                          const char* load_key, int32_t os_error, const char* msg);
        /** [main-thread] */
        void (*loaded) (const clap_host_t* host, uint32_t location_kind, const char* location,
                        const char* load_key);
    } clap_host_preset_load_t;
}
