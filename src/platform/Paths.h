// Path rules of the platform: separator, joining, removing the last component.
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

// Joins with exactly one separator between the parts. False, with the base
// unchanged, when the result would not fit in kMaxPath.
bool pathAppend(std::u16string& base, const std::u16string& more);

// Removes the last component and the separator before it, keeping the
// separator of a root. False, with the path unchanged, when nothing could be
// removed.
bool pathRemoveFileSpec(std::u16string& path);

// Extensions, as the shell path functions see them: the text from the last
// "." of the last component, where a blank ends any extension before it.
// Each works on a path of fewer than kMaxPath units and fails, with the path
// unchanged, on a longer one or when the result would not fit.
bool pathRemoveExtension(std::u16string& path);
// False when the last component already has an extension.
bool pathAddExtension(std::u16string& path, const std::u16string& extension);
bool pathRenameExtension(std::u16string& path, const std::u16string& extension);

// The last component (the whole path when it has no separator).
std::u16string pathFindFileName(const std::u16string& path);

} // namespace wqim::platform
