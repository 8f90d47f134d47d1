// The module's resources as Windows reads them: the version information a
// file's properties show, and the property page's dialog and title, which
// must be what the module's resource table (the Linux build's) states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/timeshift_page_resources.h"
#include "tests/windows/dialog_template_reader.h"
#include "tests/windows/test_environment.h"
#include "window_ui.h"

namespace {

class ModuleResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped as a data file, the module runs none of its code and needs none of its imports; the
    // handle serves for reading resources only.
    m_hModule = LoadLibraryExW(ModuleFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, m_hModule);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, so the handle may still be null
    // here.
    if (m_hModule) FreeLibrary(m_hModule);
  }
  HMODULE m_hModule = nullptr;  // the module, mapped as data only
};

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// A class as the table names it and as the template stores it (a string in
// any case, or a predefined class's ordinal).
std::wstring ClassName(const TemplateName& name) {
  // An ordinal is turned into its class name first, so a class the table names and the template
  // stores as a number can still compare equal.
  return Lower(name.bOrdinal ? PredefinedClassName(name.ordinal) : name.text);
}

TEST(VersionInformation, IsTheModulesVersionAndStrings) {
  const std::wstring file = ModuleFile();
  DWORD dwHandle = 0;
  const DWORD cb = GetFileVersionInfoSizeW(file.c_str(), &dwHandle);
  // A size of zero means the version resource is missing or unreadable, and the test ends before
  // it asks for the block.
  ASSERT_GT(cb, 0u);
  std::vector<BYTE> block(cb);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, cb, block.data()));

  // VerQueryValueW copies nothing: the pointers it hands out here and below point into block,
  // which must stay alive and unresized while they are used.
  VS_FIXEDFILEINFO* pFixed = nullptr;
  UINT cbFixed = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), cbFixed);
  EXPECT_EQ(0xFEEF04BDu, pFixed->dwSignature);
  EXPECT_EQ(0x00010000u, pFixed->dwFileVersionMS);  // 1.0
  EXPECT_EQ(0x00000001u, pFixed->dwFileVersionLS);  // .0.1
  EXPECT_EQ(0x00010000u, pFixed->dwProductVersionMS);
  EXPECT_EQ(0x00000001u, pFixed->dwProductVersionLS);
  // Only the flags set in the mask are valid, so the others are cleared before comparing. The
  // equality also fails if a further valid flag, such as the debug one, is set.
  EXPECT_EQ(static_cast<DWORD>(VS_FF_SPECIALBUILD), pFixed->dwFileFlags & pFixed->dwFileFlagsMask);
  EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), pFixed->dwFileOS);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), pFixed->dwFileType);

  struct Translation {
    WORD wLanguage, wCodePage;
  }* pTranslation = nullptr;
  UINT cbTranslation = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslation),
                             &cbTranslation));
  // Each translation takes two WORDs, so 4 bytes mean exactly one. Its words in hexadecimal, 0409
  // and 04B0, joined together name the string block 040904B0 that the paths below go through.
  ASSERT_EQ(4u, cbTranslation);
  EXPECT_EQ(0x0409, pTranslation->wLanguage);
  EXPECT_EQ(0x04B0, pTranslation->wCodePage);

  struct StringCase {
    const wchar_t* key;
    const wchar_t* value;
  };
  const StringCase strings[] = {
      {L"FileDescription", L"Qor MPEG TimeShift Filter"},
      {L"FileVersion", L"1, 0, 0, 1"},
      {L"ProductVersion", L"1, 0, 0, 1"},
      {L"InternalName", L"QorMpegTimeshift"},
      {L"OriginalFilename", L"QorMpegTimeshift.ax"},
      {L"OLESelfRegister", L"DXM20"},
      {L"SpecialBuild", L"010104"},
      {L"Comments", L""},
      {L"LegalTrademarks", L""},
      {L"PrivateBuild", L""},
      {L"ProductName", L""},
  };
  for (const StringCase& s : strings) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.key;
    LPWSTR pValue = nullptr;
    UINT cch = 0;
    // An absent key fails this assertion and ends the test, with the key's name in the message.
    // Only a key that was found reaches the comparison.
    ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&pValue), &cch)) << s.key;
    EXPECT_EQ(std::wstring(s.value), std::wstring(pValue ? pValue : L"")) << s.key;
  }
}

TEST_F(ModuleResources, ThePagesDialogIsTheTablesTemplate) {
  HRSRC hResource = FindResourceW(m_hModule, MAKEINTRESOURCEW(IDD_TIMESHIFT_PAGE), MAKEINTRESOURCEW(5));  // RT_DIALOG
  ASSERT_NE(nullptr, hResource);
  // The loaded data belongs to the mapped module and is not freed separately; it stays valid until
  // TearDown frees the library.
  HGLOBAL hData = LoadResource(m_hModule, hResource);
  ASSERT_NE(nullptr, hData);
  DialogTemplate d;
  ASSERT_TRUE(ReadDialogTemplate(static_cast<const BYTE*>(LockResource(hData)), SizeofResource(m_hModule, hResource),
                                 &d));

  const DLGTEMPLATEDESC& t = kTimeshiftPageDialog;
  EXPECT_EQ(t.helpID, d.helpID);
  EXPECT_EQ(t.exStyle, d.exStyle);
  EXPECT_EQ(t.style, d.style);
  EXPECT_EQ(t.x, d.x);
  EXPECT_EQ(t.y, d.y);
  EXPECT_EQ(t.cx, d.cx);
  EXPECT_EQ(t.cy, d.cy);
  EXPECT_EQ(std::wstring(t.title ? t.title : L""), d.title);
  EXPECT_EQ(t.pointsize, d.pointsize);
  EXPECT_EQ(t.weight, d.weight);
  EXPECT_EQ(t.italic, d.italic);
  EXPECT_EQ(t.charset, d.charset);
  EXPECT_EQ(std::wstring(t.typeface ? t.typeface : L""), d.typeface);
  // Must hold before the loop, which takes its bound from the template's items but also indexes
  // the table's: a template with more items would read past the table's end.
  ASSERT_EQ(static_cast<size_t>(t.cDlgItems), d.items.size());
  for (size_t i = 0; i < d.items.size(); ++i) {
    const DLGITEMTEMPLATEDESC& ti = t.items[i];
    const DialogItem& di = d.items[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(ti.helpID, di.helpID);
    EXPECT_EQ(ti.exStyle, di.exStyle);
    EXPECT_EQ(ti.style, di.style);
    EXPECT_EQ(ti.x, di.x);
    EXPECT_EQ(ti.y, di.y);
    EXPECT_EQ(ti.cx, di.cx);
    EXPECT_EQ(ti.cy, di.cy);
    EXPECT_EQ(ti.id, di.id);
    EXPECT_EQ(Lower(ti.windowClass), ClassName(di.windowClass));
    // A template may give an item's title as a resource ordinal instead of text. That is ruled out
    // first, so that the text compared next is the real title.
    EXPECT_FALSE(di.title.bOrdinal);
    EXPECT_EQ(std::wstring(ti.title ? ti.title : L""), di.title.text);
  }
}

TEST_F(ModuleResources, TheTitleStringIsTheTablesString) {
  // With exactly one string in the table, checking index 0 covers all of it.
  ASSERT_EQ(1u, kTimeshiftPageStringCount);
  WCHAR text[64] = {};
  // LoadStringW returns the characters copied, without the terminator, and 0 when the string is
  // missing. Both the table and the literal are compared, so a change made alike in table and
  // resource is still noticed.
  const int cch = LoadStringW(m_hModule, kTimeshiftPageStrings[0].id, text, 64);
  EXPECT_EQ(std::wstring(kTimeshiftPageStrings[0].text), std::wstring(text, static_cast<size_t>(cch)));
  EXPECT_EQ(std::wstring(L"TimeShift Property"), text);
}

}  // namespace
