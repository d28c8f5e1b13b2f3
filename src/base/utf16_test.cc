#include "base/utf16.h"

#ifdef _WIN32

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/path.h"

namespace base {
namespace utf16_test {
namespace {

TEST(Utf16Test, WidenAndNarrowRoundTrip) {
  for (std::string text : {"", "a.pdf", "Счёт [копия].pdf", "€ 𝄞"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Narrow(Widen(text)), text);
  }
  EXPECT_EQ(Widen("Счёт"), L"\u0421\u0447\u0451\u0442");
}

// The current folder as the system reports it, in UTF-8.
std::string currentFolder() {
  wchar_t buf[32768];
  DWORD n = GetCurrentDirectoryW(32768, buf);
  return Narrow(std::wstring_view(buf, n));
}

TEST(Utf16Test, SystemPathExtendsOnlyPathsAtTheLimit) {
  const std::string name(kLongPathStart, 'x');
  const std::string shortName(20, 'x');
  std::string cyrillic(200, 'x');  // 230 units, 260 bytes
  for (int i = 0; i < 30; ++i) cyrillic += "ё";
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      // Short paths of every kind pass as written.
      {"C:/orders/../a.pdf", "C:/orders/../a.pdf"},
      {"orders\\a.pdf", "orders\\a.pdf"},
      {"C:", "C:"},
      {"\\\\server\\share\\a.pdf", "\\\\server\\share\\a.pdf"},
      // From the limit on, absolute paths are extended, cleaned on the way.
      {"C:\\" + name, "\\\\?\\C:\\" + name},
      {"C:/orders/./" + name, "\\\\?\\C:\\orders\\" + name},
      {"C:\\" + std::string(kLongPathStart - 4, 'x'), "C:\\" + std::string(kLongPathStart - 4, 'x')},
      {"\\\\server\\share\\" + name, "\\\\?\\UNC\\server\\share\\" + name},
      // The limit counts UTF-16 units, not bytes of UTF-8.
      {"C:\\" + cyrillic, "C:\\" + cyrillic},
      // Device paths are the caller's own.
      {"\\\\?\\C:\\" + name, "\\\\?\\C:\\" + name},
      {"\\\\.\\C:\\" + name, "\\\\.\\C:\\" + name},
      // A relative path that is long only together with the current folder.
      {shortName, shortName},
      {name, "\\\\?\\" + Join(currentFolder(), name)},
      {"sub/../" + name, "\\\\?\\" + Join(currentFolder(), name)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Narrow(SystemPath(c.in)), c.want);
  }
}

}  // namespace
}  // namespace utf16_test
}  // namespace base

#endif
