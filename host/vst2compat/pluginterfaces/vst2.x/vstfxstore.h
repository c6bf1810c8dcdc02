// Record layout of the older plug-in format's bank and program chunks ("CcnK" files).
// JUCE's VST3 wrapper writes its state behind such a bank header, and reads it back, so that
// projects saved with an older build of the reverb/delay plug-in keep loading. Only the layout
// is needed; the wrapper includes this inside its own namespace.
#pragma once

typedef int VstInt32;

struct fxProgram
{
    VstInt32 chunkMagic;
    VstInt32 byteSize;
    VstInt32 fxMagic;
    VstInt32 version;
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numParams;
    char prgName[28];

    union
    {
        float params[1];

        struct
        {
            VstInt32 size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    VstInt32 chunkMagic;
    VstInt32 byteSize;
    VstInt32 fxMagic;
    VstInt32 version;
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numPrograms;
    char future[128];

    union
    {
        fxProgram programs[1];

        struct
        {
            VstInt32 size;
            char chunk[8];
        } data;
    } content;
};
