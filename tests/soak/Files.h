#pragma once

// Files as the soak sees them: paths are bytes (a name need not be UTF-8), what a file is
// (content, link, pipe), the desktop trash read from its own files, the soak's own reading of
// what a dropped folder stands for, and the length of audio measured with lame and soxi.

#include <QProcessEnvironment>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace soak {

// A path's bytes for a human: printable ASCII as it is, every other byte and the backslash as
// "\xNN".
std::string Shown(const std::string& path);
// A local file's URL with its name's bytes percent-encoded, as a file manager drags it.
std::string FileUrl(const std::string& path);
// Percent-decoding, as the trash's Path= and the stand-in encoder's log write paths.
std::string PercentDecoded(const std::string& text);

std::string Parent(const std::string& path);
std::string BaseName(const std::string& path);
bool Exists(const std::string& path);         // without following a link
bool IsDirectory(const std::string& path);    // following a link
bool IsRegularFile(const std::string& path);  // not following a link
std::string ReadBytes(const std::string& path);
// Appends to `lines` the whole lines of the file from `offset` on, and moves `offset` past them.
void ReadLines(const std::string& path, std::size_t& offset, std::vector<std::string>& lines);
bool WriteBytes(const std::string& path, const std::string& bytes);
void RemoveTree(const std::string& path);
void RemoveContents(const std::string& dir);  // everything inside, hidden names too
void MakeDirectories(const std::string& path);

// What a file is, whatever it is called: a regular file by its content, a link by where it
// points, a pipe or a folder as such.
std::string Fingerprint(const std::string& path);
// Every file, link and pipe below `dir` (links are not followed), by path; folders named
// `skip` are passed over.
std::map<std::string, std::string> Inventory(const std::string& dir,
                                             const std::vector<std::string>& skip = {});

// One entry of a trash: the path it came from and where the trash keeps it now.
struct TrashEntry {
    std::string original;
    std::string stored;
};
// The entries of the trash in `trashDir` (with its "files" and "info"); a top directory's trash
// names its paths relative to `topDir`.
std::vector<TrashEntry> TrashEntries(const std::string& trashDir, const std::string& topDir);
// Empties a trash: its "files", "info" and size cache.
void EmptyTrash(const std::string& trashDir);

// What a dropped path stands for: itself, or for a folder the .wav and .mp3 files inside it,
// recursively in natural name order (hidden names and other files passed over, a folder reached
// twice opened once), or the folder itself when it gives nothing.
struct DropEntry {
    std::string path;
    bool folderSkipped = false;
    std::size_t dropped = 0;  // which of the dropped paths it came from, counted from 0
};
std::vector<DropEntry> ExpectedEntries(const std::vector<std::string>& dropped);
// What a drop makes.
enum class DropKind { Encode, Decode, None };
// The batch's kind: its first file (not a folder that gave none) decides, but for a first
// dropped folder, which makes MP3s when it holds a WAV anywhere and WAVs when it holds MP3s alone.
DropKind KindOf(const std::vector<DropEntry>& entries, const std::vector<std::string>& dropped);
// The output of `source`: its name's last three characters replaced (the soak's names end in an
// ASCII extension), in the output folder when one is set.
std::string OutputPath(const std::string& source, DropKind kind, const std::string& outputDir);
// The paths that are folders now.
std::set<std::string> Folders(const std::vector<std::string>& paths);
// Natural name order: numbers by their value, letters without case, then byte by byte.
bool NaturalLess(const std::string& a, const std::string& b);
bool IsAudioName(const std::string& name);
bool IsWavName(const std::string& name);

// Length of the audio at `path` in seconds: a WAV measured by soxi, an MP3 decoded by lame into
// `scratch` first; empty when it cannot be read as audio.
std::optional<double> AudioSeconds(const std::string& path, bool isMp3, const std::string& scratch,
                                   const QProcessEnvironment& env);

}  // namespace soak
