#include "KestruneFileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::state
{
namespace
{
constexpr juce::juce_wchar kFirstRawByte = 0xdc80;
constexpr juce::juce_wchar kLastRawByte = 0xdcff;

/** The length of the well-formed UTF-8 sequence at p (n bytes left) and its code point, or 0 when
    the first byte starts none: no overlong forms, surrogates or code points past U+10FFFF. */
int decodeSequence (const unsigned char* p, size_t n, juce::juce_wchar& codePoint) noexcept
{
    const unsigned char lead = p[0];

    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    int length = 0;
    uint32_t c = 0, smallest = 0;

    if ((lead & 0xe0) == 0xc0)
        length = 2, c = lead & 0x1fu, smallest = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, c = lead & 0x0fu, smallest = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, c = lead & 0x07u, smallest = 0x10000;
    else
        return 0;

    if ((size_t) length > n)
        return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;

        c = (c << 6) | (p[i] & 0x3fu);
    }

    if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;

    codePoint = (juce::juce_wchar) c;
    return length;
}

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    const auto u = (uint32_t) c;

    if (u < 0x80)
    {
        out += (char) u;
    }
    else if (u < 0x800)
    {
        out += (char) (0xc0 | (u >> 6));
        out += (char) (0x80 | (u & 0x3f));
    }
    else if (u < 0x10000)
    {
        out += (char) (0xe0 | (u >> 12));
        out += (char) (0x80 | ((u >> 6) & 0x3f));
        out += (char) (0x80 | (u & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (u >> 18));
        out += (char) (0x80 | ((u >> 12) & 0x3f));
        out += (char) (0x80 | ((u >> 6) & 0x3f));
        out += (char) (0x80 | (u & 0x3f));
    }
}

EntryKind kindOf (const std::filesystem::file_status& status) noexcept
{
    if (std::filesystem::is_directory (status))
        return EntryKind::folder;

    return std::filesystem::is_regular_file (status) ? EntryKind::regularFile : EntryKind::other;
}

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor (int fdToOwn) noexcept
        : fd (fdToOwn)
    {
    }
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

    const int fd;
};
} // namespace

std::string nativePath (const juce::File& file)
{
    std::string bytes;
    auto text = file.getFullPathName().getCharPointer();

    while (const auto c = text.getAndAdvance())
    {
        if (c >= kFirstRawByte && c <= kLastRawByte)
            bytes += (char) (c - 0xdc00);
        else
            appendUtf8 (bytes, c);
    }

    return bytes;
}

juce::String nameFromNativeBytes (const std::string& bytes)
{
    juce::String name;
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    size_t left = bytes.size();

    while (left > 0)
    {
        juce::juce_wchar c = 0;
        int used = decodeSequence (p, left, c);

        if (used == 0 || c == 0)
        {
            c = 0xdc00 + *p;
            used = 1;
        }

        name += c;
        p += used;
        left -= (size_t) used;
    }

    return name;
}

juce::String displayName (const juce::String& name)
{
    juce::String shown;
    auto text = name.getCharPointer();

    while (const auto c = text.getAndAdvance())
        shown += (c >= kFirstRawByte && c <= kLastRawByte) ? (juce::juce_wchar) 0xfffd : c;

    return shown;
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    // Not getChildFile: it takes a name starting with '~' for a path below the home folder.
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

EntryKind entryKindOf (const juce::File& file)
{
    if (file == juce::File())
        return EntryKind::other;

    std::error_code error;
    const auto status = std::filesystem::status (nativePath (file), error);
    return error ? EntryKind::other : kindOf (status);
}

std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> entries;

    if (folder == juce::File())
        return entries;

    std::error_code error;
    std::filesystem::directory_iterator it (nativePath (folder), error);

    for (const std::filesystem::directory_iterator end; ! error && it != end; it.increment (error))
    {
        const std::string name = it->path().filename().native();

        if (name.empty() || name[0] == '.')
            continue;

        // Follows links: a broken or looping one has no status and is left out.
        std::error_code statusError;
        const auto status = it->status (statusError);
        const auto kind = statusError ? EntryKind::other : kindOf (status);

        if (kind != EntryKind::other)
            entries.push_back ({ childOf (folder, nameFromNativeBytes (name)), kind });
    }

    return entries;
}

ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    data.reset();

    if (file == juce::File())
        return ReadResult::notFound;

    const auto path = nativePath (file);

    // Looked at before opening: opening some devices already does something.
    struct stat before
    {
    };

    if (::stat (path.c_str(), &before) != 0)
        return errno == EACCES ? ReadResult::unreadable : ReadResult::notFound;

    if (! S_ISREG (before.st_mode))
        return ReadResult::notARegularFile;

    const ScopedDescriptor in (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (in.fd < 0)
        return errno == ENOENT ? ReadResult::notFound : ReadResult::unreadable;

    struct stat opened
    {
    };

    if (::fstat (in.fd, &opened) != 0)
        return ReadResult::unreadable;

    if (! S_ISREG (opened.st_mode))
        return ReadResult::notARegularFile;

    if ((uint64_t) opened.st_size > (uint64_t) maxBytes)
        return ReadResult::tooLarge;

    // The size may change while reading: one byte past the limit is enough to know.
    data.setSize (maxBytes + 1, false);
    size_t total = 0;

    while (total <= maxBytes)
    {
        const auto n = ::read (in.fd, static_cast<char*> (data.getData()) + total, maxBytes + 1 - total);

        if (n == 0)
            break;

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            data.reset();
            return ReadResult::unreadable;
        }

        total += (size_t) n;
    }

    if (total > maxBytes)
    {
        data.reset();
        return ReadResult::tooLarge;
    }

    data.setSize (total, false);
    return ReadResult::ok;
}
} // namespace kestrune::state
