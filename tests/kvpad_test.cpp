// kvpad's window driven by its messages, as a person drives it with the menus and the mouse: the
// sample opened, selections that start mid-line filtered through the real library and compared
// with the engine at the start column the window reported, Undo, Save As, the Filter menu in both
// languages, a refused allocation and a selection the library could not see whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "box_catcher.h"
#include "host.h"
#include "kvpad_window.h"
#include "text_fixture.h"

using kvtest::Show;

namespace {

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  DWORD error = 0;
  EXPECT_TRUE(kvhost::ReadToEnd(file, bytes, error)) << error;
  ::CloseHandle(file);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

// The library loaded as the editor loads it, a window over it, the boxes of the thread caught and
// a scratch file.
class Pad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kvhost::LoadFilterLibrary(kvhost::DefaultLibraryPath(), library, error)) << error;
    ASSERT_TRUE(kvtest::StartCatchingBoxes(caught));
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    wchar_t file[MAX_PATH];
    ::GetTempFileNameW(folder, L"kvp", 0, file);
    scratch = file;
  }

  void TearDown() override {
    if (window != nullptr) {
      ::DestroyWindow(window);
    }
    ::FreeLibrary(library.module);
    kvtest::StopCatchingBoxes();
    ::DeleteFileW(scratch.c_str());
    EXPECT_TRUE(caught.empty()) << "unexpected box: " << caught.front().text;
  }

  // A new window, in place of the last one.
  void Start(kvpad::PadOptions options = {}) {
    if (window != nullptr) {
      ::DestroyWindow(window);
    }
    window = kvpad::CreatePadWindow(library, options);
    ASSERT_NE(window, nullptr);
  }

  void Open(const std::wstring& path) {
    ASSERT_TRUE(
        ::SendMessageW(window, kvpad::KVPAD_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())));
  }

  void OpenBytes(const std::string& bytes) {
    WriteBytes(scratch, bytes);
    Open(scratch);
  }

  std::string Document() const {
    const auto size =
        static_cast<std::size_t>(::SendMessageW(window, kvpad::KVPAD_GET_DOCUMENT, 0, 0));
    std::string bytes(size, '\0');
    ::SendMessageW(window, kvpad::KVPAD_GET_DOCUMENT, size, reinterpret_cast<LPARAM>(bytes.data()));
    return bytes;
  }

  std::pair<std::size_t, std::size_t> Selection() const {
    std::size_t start = 0;
    std::size_t end = 0;
    ::SendMessageW(window, kvpad::KVPAD_GET_SELECTION, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  void Select(std::size_t start, std::size_t end) const {
    ::SendMessageW(window, kvpad::KVPAD_SELECT_BYTES, start, static_cast<LPARAM>(end));
  }

  // What the library is told when it asks.
  LRESULT Query(WPARAM query) const { return ::SendMessageA(window, HOST_QUERY_MESSAGE, query, 0); }

  void Command(WORD id) const { ::SendMessageW(window, WM_COMMAND, id, 0); }

  std::wstring EditText() const {
    const HWND edit = ::GetDlgItem(window, kvpad::ID_EDIT_AREA);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  std::wstring StatusPart(int part) const {
    const HWND status = ::GetDlgItem(window, kvpad::ID_STATUS_BAR);
    wchar_t text[512] = {};
    ::SendMessageW(status, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
  }

  kvhost::FilterLibrary library;
  HWND window = nullptr;
  std::wstring scratch;
  std::vector<kvtest::CaughtBox> caught;
};

const std::wstring SAMPLE = L"" KVPAD_SAMPLE;

std::string Sample() { return ReadBytes(SAMPLE); }

// The engine's result for a filter of the table, by its index.
std::string EngineResult(std::size_t filter, const std::string& text, std::int32_t width,
                         std::int32_t column) {
  if (filter == 0) {
    return kvtest::Expand(text, width, column);
  }
  return kvtest::Compress(text, width, column, filter == 2, filter == 2);
}

// The edit area's text read back as code page 932 bytes with one line feed per line break.
// Shown tabs are spaces, so this is the text with its tabs expanded.
std::string ShownAsBytes(const std::wstring& shown) {
  std::wstring lines;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!(shown[i] == L'\r' && i + 1 < shown.size() && shown[i + 1] == L'\n')) {
      lines += shown[i];
    }
  }
  const int n = ::WideCharToMultiByte(932, 0, lines.c_str(), static_cast<int>(lines.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(932, 0, lines.c_str(), static_cast<int>(lines.size()), bytes.data(), n,
                        nullptr, nullptr);
  return bytes;
}

// "a", 日 (93 FA), a tab, "b"; a two-column escape, a tab, " c", a carriage return (one column
// like any byte), a tab, " d".
const std::string WIDE_UNITS = "a\x93\xFA\tb\n\x1A\x81\x82\x0C\t c\r\t d\n";

struct SelectionCase {
  const char* name;
  bool sample;             // the sample, or WIDE_UNITS
  std::string startAfter;  // the selection starts just after the first appearance of this
  std::size_t startBack;   // ... moved back by this many bytes
  std::string endBefore;   // and ends just before the first appearance of this after its start
  std::int32_t tabWidth;
  std::int32_t column;  // the start column the window must report
};

TEST_F(Pad, FiltersTheSelectionFromItsStartColumnAndUndoRestoresIt) {
  // Columns worked out by hand on the sample:
  // line 6 "→int····count·=·3;······/*·数を数える·*/": at width 4 "3;" ends at column 21 and the
  // six spaces take 21 to 26; 数 takes 30 and 31. At width 8 they are 25 to 30 and 34, 35.
  // line 8 "········char·c·=·'·';···→/*": the three spaces before the tab are at 21 to 23.
  const SelectionCase cases[] = {
      {"inside a run of spaces", true, ";  ", 1, "printf", 4, 22},
      {"inside a run of spaces", true, ";  ", 1, "printf", 8, 26},
      {"just after a double-byte character", true, "\x90\x94", 0, "\xFF", 4, 32},
      {"just after a double-byte character", true, "\x90\x94", 0, "\xFF", 8, 36},
      {"spaces before a tab, ending inside leading spaces", true, "';", 0, "  return", 4, 21},
      {"spaces before a tab, ending inside leading spaces", true, "';", 0, "  return", 2, 21},
      {"a tab just after a double-byte character", false, "\x93\xFA", 0, "\xFF", 4, 3},
      {"a tab just after a wide escape", false, "\x0C", 0, "\xFF", 4, 2},
      {"a tab just after a carriage return", false, "\r", 0, "\xFF", 4, 7},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", tab width " + std::to_string(c.tabWidth));
    kvpad::PadOptions options;
    options.tabWidth = c.tabWidth;
    options.showTabs = false;  // so that the edit area shows the text with its tabs expanded
    Start(options);
    const std::string original = c.sample ? Sample() : WIDE_UNITS;
    if (c.sample) {
      Open(SAMPLE);
    } else {
      OpenBytes(original);
    }
    ASSERT_EQ(Document(), original);
    const std::size_t start = original.find(c.startAfter) + c.startAfter.size() - c.startBack;
    const std::size_t found = original.find(c.endBefore, start);
    const std::size_t end = found == std::string::npos ? original.size() : found;
    const std::string selected = original.substr(start, end - start);

    for (std::size_t filter = 0; filter < 3; ++filter) {
      SCOPED_TRACE("filter " + std::to_string(filter) + " on " + Show(selected));
      Select(start, end);
      ASSERT_EQ(Selection(), std::make_pair(start, end));
      EXPECT_EQ(Query(HOST_QUERY_TABWIDTH), c.tabWidth);
      EXPECT_EQ(Query(HOST_QUERY_STARTCOLUMN), c.column);

      Command(static_cast<WORD>(kvpad::ID_FILTER_FIRST + filter));
      const std::string result = EngineResult(filter, selected, c.tabWidth, c.column);
      const std::string expected = original.substr(0, start) + result + original.substr(end);
      EXPECT_EQ(Show(Document()), Show(expected));
      EXPECT_EQ(Selection(), std::make_pair(start, start + result.size())) << "result selected";
      if (c.sample) {
        EXPECT_EQ(Show(ShownAsBytes(EditText())), Show(kvtest::Expand(expected, c.tabWidth, 0)))
            << "the edit area shows it, each unit in the engine's columns";
      }

      Command(kvpad::ID_EDIT_UNDO);
      EXPECT_EQ(Show(Document()), Show(original));
      EXPECT_EQ(Selection(), std::make_pair(start, end));
    }
  }
}

TEST_F(Pad, UndoGoesBackOneFilterAtATime) {
  Start();
  Open(SAMPLE);
  const std::string original = Sample();
  Command(kvpad::ID_EDIT_SELECT_ALL);
  EXPECT_EQ(Selection(), std::make_pair(std::size_t{0}, original.size()));
  Command(kvpad::ID_FILTER_FIRST + 0);  // ToSpace
  const std::string spaced = Document();
  EXPECT_EQ(spaced, kvtest::Expand(original, 4, 0));
  Command(kvpad::ID_FILTER_FIRST + 2);  // ToTabStrict over the whole result, still selected
  EXPECT_EQ(Document(), kvtest::Compress(spaced, 4, 0, true, true));
  Command(kvpad::ID_EDIT_UNDO);
  EXPECT_EQ(Document(), spaced);
  Command(kvpad::ID_EDIT_UNDO);
  EXPECT_EQ(Document(), original);
  Command(kvpad::ID_EDIT_UNDO);  // nothing left to undo
  EXPECT_EQ(Document(), original);
}

TEST_F(Pad, SelectionInTheEditAreaIsCountedInTheDocumentsBytes) {
  Start();
  Open(SAMPLE);
  const std::string bytes = Sample();
  // Just after 数 on line 6, placed as the mouse places it: in the edit area's characters, where
  // each line break is two and each double-byte character one.
  const std::size_t shown = EditText().find(L"\u6570") + 1;
  const HWND edit = ::GetDlgItem(window, kvpad::ID_EDIT_AREA);
  ::SendMessageW(edit, EM_SETSEL, shown, static_cast<LPARAM>(shown + 2));
  const std::size_t start = bytes.find("\x90\x94") + 2;
  EXPECT_EQ(Selection(), std::make_pair(start, start + 4)) << "two characters, を数";
  EXPECT_EQ(Query(HOST_QUERY_STARTCOLUMN), 32);
  EXPECT_EQ(StatusPart(0), L"Line 6, column 32, 4 bytes selected");
  EXPECT_EQ(StatusPart(1), L"Tab width 4");
  EXPECT_EQ(StatusPart(2), L"Code page 932 (Shift-JIS)");
  Command(kvpad::ID_VIEW_TAB_8);
  EXPECT_EQ(Query(HOST_QUERY_TABWIDTH), 8);
  EXPECT_EQ(Query(HOST_QUERY_STARTCOLUMN), 36);
  EXPECT_EQ(StatusPart(0), L"Line 6, column 36, 4 bytes selected");
}

TEST_F(Pad, EditAreaShowsEveryUnitInTheColumnsTheEngineCounts) {
  struct ShownCase {
    std::string bytes;
    std::int32_t tabWidth;
    std::wstring shown;  // » marks a tab's first cell
  };
  const ShownCase cases[] = {
      // 日 is two columns, so the tab after it takes one cell; the wide escape is two, a lone
      // carriage return one.
      {WIDE_UNITS, 4, L"a\u65E5\u00BBb\r\n\u25A1\u00BB  c\u240D\u00BB d\r\n"},
      {WIDE_UNITS, 8, L"a\u65E5\u00BB    b\r\n\u25A1\u00BB      c\u240D\u00BB     d\r\n"},
      // A line feed as a double-byte character's second byte breaks no line; CR LF is one break.
      {"\x81\n\tx\r\n\ty", 4, L"\u3013\u00BB x\r\n\u00BB   y"},
      // Bytes that do not convert, half-width katakana, a narrow escape, NUL, DEL and a lone 1A:
      // eight columns, so the tab is a whole tab width.
      {std::string("\x80\xA1\xDF\xFD\x1A\x81\x82\x04\0\x7F\x1A\t", 12), 4,
       L"\u00BF\uFF61\uFF9F\u00BF\u00A4\u2400\u2421\u241A\u00BB   "},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(Show(c.bytes) + ", tab width " + std::to_string(c.tabWidth));
    kvpad::PadOptions options;
    options.tabWidth = c.tabWidth;
    Start(options);
    OpenBytes(c.bytes);
    EXPECT_EQ(EditText(), c.shown);
    Command(kvpad::ID_VIEW_SHOW_TABS);  // off: the marks become spaces
    std::wstring unmarked = c.shown;
    std::replace(unmarked.begin(), unmarked.end(), L'\u00BB', L' ');
    EXPECT_EQ(EditText(), unmarked);
    EXPECT_EQ(Document(), c.bytes);
  }
}

TEST_F(Pad, OpenAndSaveAsKeepEveryByte) {
  // Every byte value, line ends of all kinds, a line feed as the second byte of a double-byte
  // character, escapes whole and cut, and a lead byte at the very end.
  std::string bytes = "a\r\nb\rc\nd\x81\ne\n";
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
  }
  bytes += "\x1A\x81\x82\x0C\x1A\x81\x82\x04\x1A\x81\r\n\x81";
  Start();
  OpenBytes(bytes);
  EXPECT_EQ(Show(Document()), Show(bytes));
  // The edit area breaks lines exactly where the engine does: after "a\r\n" and "c\n", not at
  // the lone carriage return nor inside 81 0A.
  const HWND edit = ::GetDlgItem(window, kvpad::ID_EDIT_AREA);
  EXPECT_EQ(::SendMessageW(edit, EM_LINEINDEX, 3, 0) - ::SendMessageW(edit, EM_LINEINDEX, 2, 0), 5)
      << "line 3 is d, 81 0A as one character, e and its break \\r\\n";

  wchar_t copy[MAX_PATH];
  ::GetTempFileNameW(L".", L"kvs", 0, copy);
  ASSERT_TRUE(::SendMessageW(window, kvpad::KVPAD_SAVE_AS, 0, reinterpret_cast<LPARAM>(copy)));
  EXPECT_EQ(Show(ReadBytes(copy)), Show(bytes));

  // A filter in the middle changes the selection and nothing else; the saved file is the
  // document.
  const std::size_t start = bytes.find("\x08\t") + 1;
  Select(start, start + 3);  // tab, line feed, 0B; bytes 00 to 08 before them on their line
  EXPECT_EQ(Query(HOST_QUERY_STARTCOLUMN), 9);
  Command(kvpad::ID_FILTER_FIRST + 0);
  const std::string expected =
      bytes.substr(0, start) + kvtest::Expand("\t\n\x0B", 4, 9) + bytes.substr(start + 3);
  EXPECT_EQ(Show(Document()), Show(expected));
  ASSERT_TRUE(::SendMessageW(window, kvpad::KVPAD_SAVE_AS, 0, reinterpret_cast<LPARAM>(copy)));
  EXPECT_EQ(Show(ReadBytes(copy)), Show(expected));
  ::DeleteFileW(copy);
}

TEST_F(Pad, FilterMenuHoldsTheTableTitlesInTheChosenLanguage) {
  struct MenuCase {
    kvpad::Language language;
    std::vector<std::wstring> titles;
  };
  const MenuCase cases[] = {
      {kvpad::Language::English,
       {L"Tab -> &Space(ignore quote)", L"Space -> &Tab(ignore quote)", L"Space -> &Tab(strict)"}},
      {kvpad::Language::Japanese,
       {L"TAB -> 空白(クォート無視)(&S)", L"空白 -> &TAB(クォート無視)", L"空白 -> &TAB(厳密)"}},
  };
  for (const MenuCase& c : cases) {
    kvpad::PadOptions options;
    options.language = c.language;
    Start(options);
    const HMENU filters = ::GetSubMenu(::GetMenu(window), 3);
    ASSERT_NE(filters, nullptr);
    std::vector<std::wstring> titles;
    for (int i = 0; i < ::GetMenuItemCount(filters); ++i) {
      wchar_t title[128] = {};
      ::GetMenuStringW(filters, static_cast<UINT>(i), title, 128, MF_BYPOSITION);
      titles.emplace_back(title);
      EXPECT_EQ(::GetMenuItemID(filters, i), kvpad::ID_FILTER_FIRST + static_cast<UINT>(i));
    }
    EXPECT_EQ(titles, c.titles);
  }
}

TEST_F(Pad, RefusedAllocationShowsTheLibrarysBoxAndLeavesTheText) {
  Start();
  Open(SAMPLE);
  const std::string original = Sample();
  ::SendMessageW(window, kvpad::KVPAD_SET_TAB_WIDTH, INT32_MAX, 0);
  const std::size_t tab = original.find("\n\tconst") + 1;
  Select(tab, tab + 1);  // one tab: a block of 2^31 bytes
  Command(kvpad::ID_FILTER_FIRST + 0);
  ASSERT_EQ(caught.size(), 1U);
  EXPECT_EQ(caught[0].text, "KvFilter.kvf: Not enough memory, size=2147483648 error-code=8");
  EXPECT_EQ(caught[0].owner, window);
  caught.clear();
  EXPECT_EQ(Document(), original);
  EXPECT_EQ(Selection(), std::make_pair(tab, tab + 1));
  EXPECT_EQ(StatusPart(3), L"ToSpace: no result (the library could not allocate its block)");
  Command(kvpad::ID_EDIT_UNDO);  // the refusal left nothing to undo
  EXPECT_EQ(Document(), original);
}

TEST_F(Pad, SelectionWithANulIsNotFiltered) {
  Start();
  const std::string bytes = std::string("a  \0  b", 7);
  OpenBytes(bytes);
  Select(0, bytes.size());
  Command(kvpad::ID_FILTER_FIRST + 1);
  ASSERT_EQ(caught.size(), 1U);
  EXPECT_EQ(caught[0].text,
            "The selection holds a NUL byte at offset 3; the library reads a text only up to its "
            "first NUL, so ToTab was not applied.");
  caught.clear();
  EXPECT_EQ(Document(), bytes);
}

TEST_F(Pad, OpenReportsAFileThatCannotBeRead) {
  Start();
  const std::wstring missing = scratch + L".missing";
  EXPECT_FALSE(
      ::SendMessageW(window, kvpad::KVPAD_OPEN, 0, reinterpret_cast<LPARAM>(missing.c_str())));
  ASSERT_EQ(caught.size(), 1U);
  EXPECT_NE(caught[0].text.find("Cannot open "), std::string::npos) << caught[0].text;
  EXPECT_EQ(caught[0].owner, window);
  caught.clear();
}

// The program itself, for its command line: what it says and its exit status. A run that opens
// a window instead is ended after ten seconds.
struct Outcome {
  DWORD status;
  std::string output;  // standard output and standard error together
};

Outcome RunKvpad(const std::wstring& arguments) {
  std::string folder = kvhost::DefaultLibraryPath();
  folder.resize(folder.size() - std::strlen("KvFilter.kvf"));
  std::wstring program;
  kvhost::ToWide((folder + "kvpad.exe").c_str(), CP_ACP, program);
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  Outcome run{~DWORD{0}, std::string()};
  EXPECT_TRUE(started) << ::GetLastError();
  if (started) {
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 99);
      ADD_FAILURE() << "kvpad did not end";
    }
    ::GetExitCodeProcess(process.hProcess, &run.status);
    DWORD error = 0;
    kvhost::ReadToEnd(readEnd, run.output, error);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(readEnd);
  return run;
}

TEST(CommandLine, BadArgumentsAreNamedAndEndTheProgram) {
  struct ArgumentCase {
    std::wstring arguments;
    DWORD status;
    std::string output;
  };
  const ArgumentCase cases[] = {
      {L"--bogus", 2, "kvpad: unknown option --bogus (see kvpad --help)\n"},
      {L"--tab-width 0", 2,
       "kvpad: --tab-width needs a whole number from 1 to 2147483647, not \"0\"\n"},
      {L"--tab-width", 2, "kvpad: --tab-width needs a whole number from 1 to 2147483647\n"},
      {L"--language fr", 2, "kvpad: --language needs en or ja, not \"fr\"\n"},
      {L"--select 5:2", 2,
       "kvpad: --select needs START:END, byte offsets with START <= END, not \"5:2\"\n"},
      {L"a.c b.c", 2, "kvpad: one file at most (see kvpad --help)\n"},
      {L"--apply Nope", 4,
       "kvpad: no filter named \"Nope\" (the library has ToSpace, ToTab, ToTabStrict)\n"},
      {L"--library Z:\\no\\such.kvf", 4, "kvpad: cannot load Z:\\no\\such.kvf (error 126)\n"},
  };
  for (const ArgumentCase& c : cases) {
    const Outcome run = RunKvpad(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(run.output, c.output);
  }
  const Outcome help = RunKvpad(L"--help");
  EXPECT_EQ(help.status, 0U);
  EXPECT_EQ(help.output.rfind("Usage: kvpad [OPTIONS] [FILE]\n", 0), 0U) << help.output;
}

}  // namespace
