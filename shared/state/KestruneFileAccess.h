#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** File names as the operating system has them, and reads that cannot block or run away.

    A file name on Linux is any string of bytes. juce::String must hold valid UTF-8 (JUCE reads past
    the end of a string whose multi-byte sequences are cut short), so a name that is not UTF-8 is
    carried in a juce::File with each byte that does not decode held as one of the code points
    U+DC80 to U+DCFF, which no valid name contains. nativePath() turns such a File back into the
    bytes the system knows, and every system call here goes through it.
*/
namespace kestrune::state
{
/** The path of file as the operating system's bytes. */
std::string nativePath (const juce::File& file);

/** The text form of a name given as the operating system's bytes (see above). */
juce::String nameFromNativeBytes (const std::string& bytes);

/** A name for showing: each byte that is not UTF-8 becomes U+FFFD, the replacement character. */
juce::String displayName (const juce::String& name);

/** The entry called name in folder. Unlike File::getChildFile, a name starting with '~' or '.' is
    taken as it is. */
juce::File childOf (const juce::File& folder, const juce::String& name);

/** What an entry of a folder is, following symbolic links. */
enum class EntryKind
{
    folder,
    regularFile,
    /** FIFOs, devices, sockets, broken or looping links: nothing a preset can be. */
    other
};

/** What the path names now; other when it names nothing. */
EntryKind entryKindOf (const juce::File& file);

struct FolderEntry
{
    juce::File file;
    EntryKind kind;
};

/** A folder's folders and regular files, hidden ones (names starting with a dot) left out, in the
    order the system lists them. Empty when the folder cannot be read. */
std::vector<FolderEntry> listFolder (const juce::File& folder);

enum class ReadResult
{
    ok,
    /** Missing, or not reachable. */
    notFound,
    /** A folder, FIFO, device or socket: reading it could block or never end. */
    notARegularFile,
    tooLarge,
    unreadable
};

/** Reads a whole regular file of at most maxBytes into data. The file is opened without blocking
    and checked after opening, so a FIFO put in its place meanwhile is refused too. */
ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);
} // namespace kestrune::state
