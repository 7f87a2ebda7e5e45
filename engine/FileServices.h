#pragma once

#include <string>

namespace quaddle {

// True when the path names an existing directory; false for a file, a missing or an empty path.
bool IsDirectory(const std::string& path);

// Makes sure a directory exists, creating missing parents from the outermost inwards. A directory
// that cannot be created is passed over in silence. Throws Error("Unable to create directory") on
// an empty path, which is also what a bare relative name reaches as its parent.
void CreateDirectoryPath(const std::string& path);

// True when the path names an existing regular file (not a directory).
bool FileExists(const std::string& path);

// The file that starting `program` would run: a name holding "/" is taken as it is (relative to
// the current directory), a bare name is looked up on PATH. Empty when there is none, so that the
// existence test and the start always agree.
std::string ResolveProgram(const std::string& program);

// Moves the file to the desktop trash, silently. False, with the file left where it was, when it
// cannot be trashed.
bool RecycleFile(const std::string& path);

}  // namespace quaddle
