// The path rules of the platform, the one place where paths are joined and
// taken apart. They follow the classic shell path functions: "\" as the
// separator on Windows, "/" elsewhere, paths of fewer than kMaxPath units;
// an in/out argument stays unchanged when an operation fails.
#pragma once
#include <cstddef>
#include <string>

namespace wqim::platform {

// The classic path limit, terminator included.
constexpr std::size_t kMaxPath = 260;

char16_t pathSeparator();

// Paths inside the system are written with "\"; on platforms with another
// separator the literal sub-folder texts go through this.
std::u16string withNativeSeparators(std::u16string path);

// Joins with exactly one separator between the parts, whether or not the
// base ends with one and the other part starts with one. False when either
// part is empty or the result would not fit in kMaxPath.
bool pathAppend(std::u16string& base, const std::u16string& more);

// Removes the last component and the separator before it, keeping the
// separator of a root. False when nothing could be removed.
bool pathRemoveFileSpec(std::u16string& path);

// The folder a path names or lies in: trailing separators and the last
// component removed. False for an empty path and for a root, so that a walk
// up a path ends at its root.
bool getParentPath(std::u16string& path);

// Extensions, as the shell path functions see them: the text from the last
// "." of the last component, where a blank ends any extension before it.
// Only an input of kMaxPath units or more makes pathRemoveExtension fail.
bool pathRemoveExtension(std::u16string& path);
// False when the last component already has an extension; an empty
// extension is added exactly when it has none.
bool pathAddExtension(std::u16string& path, const std::u16string& extension);
bool pathRenameExtension(std::u16string& path, const std::u16string& extension);

// The last component (the whole path when it has no separator).
std::u16string pathFileName(const std::u16string& path);

// The text from the last "." of the whole path, not only of its last
// component, the dot included; false when the path holds no ".".
bool pathExtension(const std::u16string& path, std::u16string& extension);

} // namespace wqim::platform
