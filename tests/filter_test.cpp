// KvFilter.kvf loaded the way the editor loads it: its PE image, table, version, query order,
// result blocks, the out-of-memory report, hostile answers and concurrent calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "box_catcher.h"
#include "engine/convert.h"
#include "filter_api.h"
#include "host.h"
#include "text_fixture.h"

using kvtest::Show;
using kvtest::T;

namespace {

// The library stays loaded for the whole run, as in the editor.
const kvhost::FilterLibrary& Library() {
  // The static local is initialised on first use and only once, even when several threads arrive
  // together. A failed load is kept too: the failure is recorded in the test that asked first, and
  // later callers get the same value without a new attempt.
  static const kvhost::FilterLibrary library = [] {
    kvhost::FilterLibrary loaded;
    std::string error;
    if (!kvhost::LoadFilterLibrary(kvhost::DefaultLibraryPath(), loaded, error)) {
      // ADD_FAILURE rather than an ASSERT macro, because those return nothing from the enclosing
      // function and this lambda must return a library.
      ADD_FAILURE() << error;
    }
    return loaded;
  }();
  return library;
}

FilterFunction Filter(const char* name) {
  return kvhost::ProcAddress<FilterFunction>(Library().module, name);
}

// One call as the editor makes it: a fresh window of this thread answers the queries.
struct CallResult {
  bool returned = false;  // a non-null handle came back
  std::string text;       // the block's text up to its NUL
  SIZE_T blockSize = 0;   // GlobalSize of the block
  bool moveable = false;  // the handle is not the block's address
  UINT lockCount = 0;     // GlobalFlags' lock count after the call
  std::vector<WPARAM> queries;
};

// Plays the editor's side of one call: makes the window, runs the filter, measures the block, then
// locks, copies and frees it. The caller gets a plain copy and has nothing to release. The
// function returns a value, so its checks are EXPECTs and a null block comes back as returned ==
// false for the test to judge.
CallResult Call(const char* filterName, const char* text, std::int32_t tabWidth,
                std::int32_t startColumn, UINT codePage = 932) {
  kvhost::HostAnswers answers;
  answers.tabWidth = tabWidth;
  answers.startColumn = startColumn;
  // The window records into `answers` while the filter runs, so `answers` has to outlive the
  // window, which is destroyed before this function returns.
  const HWND window = kvhost::CreateHostWindow(answers);
  EXPECT_NE(window, nullptr);
  CallResult result;
  const HGLOBAL block = Filter(filterName)(window, text, codePage);
  result.queries = answers.queries;
  if (block != nullptr) {
    result.returned = true;
    result.blockSize = ::GlobalSize(block);
    // Read before the GlobalLock below, which would itself raise the count to 1 and hide whether
    // the filter returned the block locked.
    result.lockCount = ::GlobalFlags(block) & GMEM_LOCKCOUNT;
    const auto* data = static_cast<const char*>(::GlobalLock(block));
    // The handle of a fixed block is its address, while a moveable block's handle differs from the
    // pointer GlobalLock gives.
    result.moveable = static_cast<const void*>(data) != static_cast<const void*>(block);
    // The search for the NUL is bounded by the block, so a result without one is copied whole,
    // size equals blockSize and the next check fails instead of reading on.
    result.text.assign(data, ::strnlen(data, result.blockSize));
    EXPECT_LT(result.text.size(), result.blockSize) << "no NUL inside the block";
    ::GlobalUnlock(block);
    ::GlobalFree(block);
  }
  ::DestroyWindow(window);
  return result;
}

// Gives the system's test the signature the engine expects of a lead-byte predicate, turning BOOL
// into bool.
bool IsLeadByteSystem(std::uint16_t codePage, std::uint8_t byte) {
  return ::IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

// --- The PE image: exports, imports, flags ---------------------------------------------------

const IMAGE_NT_HEADERS64* NtHeaders(HMODULE module) {
  // A module handle is the address the image is mapped at, so offsets and RVAs in its headers can
  // be added to it directly.
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
}

TEST(Image, ExportsExactlyTheFiveNamesAndImportsOnlySystemDlls) {
  const HMODULE module = Library().module;
  ASSERT_NE(module, nullptr);
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_NT_HEADERS64* nt = NtHeaders(module);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  const WORD flags = nt->OptionalHeader.DllCharacteristics;
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);

  const IMAGE_DATA_DIRECTORY& exportDir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportDir.VirtualAddress);
  // The export name table is kept in ascending order for lookup by binary search, so the names can
  // be compared as a list without sorting them first.
  std::vector<std::string> names;
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
  }
  // This counts the address table, which also holds functions exported by ordinal alone. Together
  // with the five names below it shows that no nameless export was added.
  EXPECT_EQ(exports->NumberOfFunctions, 5U);
  EXPECT_EQ(names, (std::vector<std::string>{"EnumKorvanelFilter", "KorvanelFilterGetVersion",
                                             "ToSpace", "ToTab", "ToTabStrict"}));

  const IMAGE_DATA_DIRECTORY& importDir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "MSVCRT.DLL"};
  // The import table has no count: a zeroed descriptor ends it, recognised here by its Name.
  for (const auto* import =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importDir.VirtualAddress);
       import->Name != 0; ++import) {
    std::string name = reinterpret_cast<const char*>(base + import->Name);
    for (char& c : name) {
      // DLL names are case-insensitive and linkers spell them differently, hence one case for the
      // lookup. The cast to unsigned char matters because toupper is undefined for negative
      // values.
      c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    }
    // rfind with position 0 can match only at the start, so this is a prefix test that accepts the
    // universal C runtime's API sets whatever follows the prefix.
    EXPECT_TRUE(system.count(name) == 1 || name.rfind("API-MS-WIN-CRT-", 0) == 0) << name;
  }
}

// --- Table and version -----------------------------------------------------------------------

TEST(FilterTable, HoldsThreeEntriesInOrderWithTheExactLayout) {
  const kvhost::FilterLibrary& library = Library();
  ASSERT_NE(library.table, nullptr);
  using EnumFunction = FilterEntry* (*)();
  const auto enumerate = kvhost::ProcAddress<EnumFunction>(library.module, "EnumKorvanelFilter");
  EXPECT_EQ(enumerate(), library.table) << "same address on every call";

  // What is checked per entry. The Japanese title is written here in UTF-8, while the library's
  // own is in code page 932 and is converted before the comparison.
  struct Expected {
    const char* functionName;
    const char* titleEnglish;
    const char* titleJapaneseUtf8;
    unsigned char keyLetter;
  };
  const Expected expected[] = {
      {"ToSpace", "Tab -> Space(ignore quote)",
       "TAB -> \xE7\xA9\xBA\xE7\x99\xBD(\xE3\x82\xAF\xE3\x82\xA9\xE3\x83\xBC\xE3\x83\x88\xE7\x84"
       "\xA1\xE8\xA6\x96)",  // TAB -> 空白(クォート無視)
       'S'},
      {"ToTab", "Space -> Tab(ignore quote)",
       "\xE7\xA9\xBA\xE7\x99\xBD -> TAB(\xE3\x82\xAF\xE3\x82\xA9\xE3\x83\xBC\xE3\x83\x88\xE7\x84"
       "\xA1\xE8\xA6\x96)",  // 空白 -> TAB(クォート無視)
       'T'},
      {"ToTabStrict", "Space -> Tab(strict)",
       "\xE7\xA9\xBA\xE7\x99\xBD -> TAB(\xE5\x8E\xB3\xE5\xAF\x86)",  // 空白 -> TAB(厳密)
       'T'},
  };
  const std::vector<const FilterEntry*> entries = kvhost::FilterEntries(library);
  ASSERT_EQ(entries.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* raw = reinterpret_cast<const unsigned char*>(entries[i]);
    // The fixed parts of an entry are compared as raw bytes, so a changed field width, order or
    // padding shows up even if the header shared with the library changed with it. Bytes 8 to 31
    // are left out; the strings are compared through their fields instead.
    const unsigned char head[8] = {40, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char tail[8] = {expected[i].keyLetter, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(raw, head, 8), 0) << "entry " << i;
    EXPECT_EQ(std::memcmp(raw + 32, tail, 8), 0) << "entry " << i;
    EXPECT_STREQ(entries[i]->functionName, expected[i].functionName);
    EXPECT_STREQ(entries[i]->titleEnglish, expected[i].titleEnglish);
    EXPECT_EQ(kvhost::ToUtf8(entries[i]->titleJapanese, 932), expected[i].titleJapaneseUtf8);
    EXPECT_NE(kvhost::ProcAddress<FilterFunction>(library.module, entries[i]->functionName),
              nullptr)
        << entries[i]->functionName << " is exported";
  }
  const unsigned char zero[40] = {};
  EXPECT_EQ(std::memcmp(library.table + 3, zero, 40), 0) << "zeroed terminator";

  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(::VirtualQuery(library.table, &info, sizeof info), 0U);
  // Either protection may be seen: a writable data page of an image starts as copy-on-write and
  // turns into read-write once the process has written to it.
  EXPECT_TRUE(info.Protect & (PAGE_READWRITE | PAGE_WRITECOPY)) << "writable static storage";
}

TEST(FilterTable, ReportsInterfaceVersionOneOne) {
  using VersionFunction = DWORD (*)();
  const auto version =
      kvhost::ProcAddress<VersionFunction>(Library().module, "KorvanelFilterGetVersion");
  // One in the high word and one in the low word: 1 * 65536 + 1 = 65537, the decimal form checked
  // next.
  EXPECT_EQ(version(), 0x00010001U);
  EXPECT_EQ(version(), 65537U);
}

// --- Calls: queries, block sizes, results ----------------------------------------------------

struct CallCase {
  const char* filter;
  std::string text;
  std::int32_t tabWidth;
  std::int32_t startColumn;
  std::string expected;
  // The exact size, NUL included. Expansion counts each tab at full width whatever its column: a
  // lone tab at width 4 gives 4 + 1 = 5 even from column 3, where it becomes one space.
  // Compression reserves the input's length plus one, so ten spaces give 11 though the result is
  // four bytes.
  SIZE_T blockSize;
};

TEST(Filters, AskTabWidthThenStartColumnAndSizeTheBlockAsTheEditorExpects) {
  // The two compressing filters differ in two ways. For "abc" and five spaces at width 4, ToTab
  // keeps the single space from column 3 to 4 and ToTabStrict makes it a tab. ToTabStrict also
  // leaves spaces inside quotes alone. The 83 5C rows hold a pair whose second byte looks like a
  // backslash: taken for an escape, it would keep the string open and the spaces after it
  // unconverted.
  const CallCase cases[] = {
      {"ToSpace", "", 4, 0, "", 1},
      {"ToTab", "", 4, 0, "", 1},
      {"ToTabStrict", "", 4, 0, "", 1},
      {"ToSpace", "\t", 4, 0, "    ", 5},
      {"ToSpace", "\t", 4, 1, "   ", 5},
      {"ToSpace", "\t", 4, 3, " ", 5},
      {"ToSpace", T("→→→"), 4, 1, std::string(11, ' '), 13},
      {"ToTab", std::string(10, ' '), 4, 0, T("→→··"), 11},
      {"ToTab", T("abc·····x"), 4, 0, T("abc·→x"), 10},
      {"ToTabStrict", T("abc·····x"), 4, 0, T("abc→→x"), 10},
      {"ToTabStrict", T("x·=·\"a····b\"····y"), 4, 0, T("x·=·\"a····b\"→y"), 18},
      {"ToTab", T("x·=·\"a····b\"····y"), 4, 0, T("x·=·\"a→··b\"→y"), 18},
      {"ToTabStrict", "\"\x83\x5C\"    x", 4, 0, "\"\x83\x5C\"\tx", 10},
      {"ToSpace", "\x83\x5C\tz", 4, 0, "\x83\x5C  z", 8},
      {"ToTab", T("··x"), 4, 2, T("→x"), 4},
  };
  for (const CallCase& c : cases) {
    const CallResult r = Call(c.filter, c.text.c_str(), c.tabWidth, c.startColumn);
    const std::string label = std::string(c.filter) + " of " + Show(c.text);
    ASSERT_TRUE(r.returned) << label;
    EXPECT_EQ(Show(r.text), Show(c.expected)) << label;
    EXPECT_EQ(r.blockSize, c.blockSize) << label;
    EXPECT_TRUE(r.moveable) << label;
    EXPECT_EQ(r.lockCount, 0U) << label << ": returned unlocked";
    // Comparing whole vectors fixes both the order and the number of queries: a repeated or
    // swapped one fails.
    EXPECT_EQ(r.queries, (std::vector<WPARAM>{HOST_QUERY_TABWIDTH, HOST_QUERY_STARTCOLUMN}))
        << label;
  }
}

TEST(Filters, UseOnlyTheLowSixteenBitsOfTheCodePage) {
  const CallResult r = Call("ToSpace", "\x83\t", 4, 0, 0xABCD0000U | 932U);
  EXPECT_EQ(r.text, std::string("\x83\t"));  // one Shift-JIS character, not a tab
  // In 1252 the byte 83 is a character of its own, so the tab is a real one and fills columns 1 to
  // 3 with three spaces.
  EXPECT_EQ(Call("ToSpace", "\x83\t", 4, 0, 1252).text, "\x83   ");
}

TEST(Filters, NullTextGivesAnEmptyResult) {
  for (const char* name : {"ToSpace", "ToTab", "ToTabStrict"}) {
    // Null behaves as the empty text does: a one-byte block holding the NUL, and both queries
    // still sent.
    const CallResult r = Call(name, nullptr, 4, 0);
    ASSERT_TRUE(r.returned) << name;
    EXPECT_EQ(r.text, "") << name;
    EXPECT_EQ(r.blockSize, 1U) << name;
    EXPECT_EQ(r.queries.size(), 2U) << name;
  }
}

TEST(Filters, GiveTheEngineResultsWithTheSystemLeadByteTest) {
  // The fixed seed makes the generator repeat itself, so a failing case comes back on the next
  // run.
  std::mt19937 rng(4242);
  for (int i = 0; i < 300; ++i) {
    const std::string text = kvtest::RandomText(rng, 1 + static_cast<std::size_t>(i % 150));
    // Widths run from 1 to 8 and start columns from 0 to 12, so many starts lie beyond the first
    // tab stop.
    const std::int32_t width = 1 + i % 8;
    const std::int32_t start = i % 13;
    const UINT codePage = i % 3 == 0 ? 1252 : 932;
    // The size includes the NUL, and real output is often shorter than this bound, so the
    // comparison goes through c_str() and stops at the first NUL.
    std::string expanded(kvfilter::ExpandedSizeWide(text.c_str(), width), '\0');
    kvfilter::ExpandTabs(text.c_str(), width, start, static_cast<std::uint16_t>(codePage),
                         IsLeadByteSystem, expanded.data());
    EXPECT_EQ(Call("ToSpace", text.c_str(), width, start, codePage).text, expanded.c_str());
    for (const bool strict : {false, true}) {
      std::string compressed(text.size() + 1, '\0');
      // The flag is passed twice, as the quote-aware and as the strict option: ToTabStrict turns
      // both on, ToTab neither.
      kvfilter::CompressSpaces(text.c_str(), width, start, static_cast<std::uint16_t>(codePage),
                               IsLeadByteSystem, strict, strict, compressed.data());
      EXPECT_EQ(Call(strict ? "ToTabStrict" : "ToTab", text.c_str(), width, start, codePage).text,
                compressed.c_str());
    }
  }
  // The system's lead bytes agree with the portable table for the editor's code pages.
  for (const std::uint16_t codePage : {932, 936, 949, 950, 1252}) {
    // Only bytes from 80 up are compared; the loop says nothing about the ASCII half.
    for (unsigned b = 0x80; b < 0x100; ++b) {
      EXPECT_EQ(IsLeadByteSystem(codePage, static_cast<std::uint8_t>(b)),
                kvfilter::IsLeadBytePortable(codePage, static_cast<std::uint8_t>(b)))
          << "code page " << codePage << " byte " << b;
    }
  }
}

// --- The out-of-memory report ----------------------------------------------------------------

struct RefusalCase {
  const char* filter;
  std::string text;
  std::int32_t tabWidth;
  const char* message;
};

TEST(OutOfMemory, OneBoxOwnedByTheEditorWindowThenANullHandle) {
  // Sizes are tabs times width plus the NUL: 2147483647 + 1 = 2^31 for one tab, 2 * 2147483647 + 1
  // = 2^32 - 1 for two. Three need 6442450942, which 32 bits cannot hold, and the message then
  // shows the largest 32-bit value. In the last row 4096 * 2^30 + 1 would wrap to a block of a
  // single byte. Only ToSpace appears because compression never asks for more than the input's
  // length plus one.
  const RefusalCase cases[] = {
      // 2^31 bytes: the request the system is handed is refused.
      {"ToSpace", "\t", INT32_MAX, "KvFilter.kvf: Not enough memory, size=2147483648 error-code=8"},
      // 2^32 - 1 bytes.
      {"ToSpace", "\t\t", INT32_MAX,
       "KvFilter.kvf: Not enough memory, size=4294967295 error-code=8"},
      // Past 32 bits: refused without a request, which would have wrapped to a short block.
      {"ToSpace", "\t\t\t", INT32_MAX,
       "KvFilter.kvf: Not enough memory, size=4294967295 error-code=534"},
      {"ToSpace", std::string(4096, '\t'), 1 << 30,
       "KvFilter.kvf: Not enough memory, size=4294967295 error-code=534"},
  };
  for (const RefusalCase& c : cases) {
    std::vector<kvtest::CaughtBox> caught;
    // Catching starts before the filter runs, since a message box left open would wait for a user
    // and hang the test.
    ASSERT_TRUE(kvtest::StartCatchingBoxes(caught));
    kvhost::HostAnswers answers;
    answers.tabWidth = c.tabWidth;
    const HWND window = kvhost::CreateHostWindow(answers);
    // Called directly rather than through Call, because the window's handle is needed below to
    // check who owns the box.
    const HGLOBAL block = Filter(c.filter)(window, c.text.c_str(), 932);
    kvtest::StopCatchingBoxes();

    EXPECT_EQ(block, nullptr) << c.message;
    EXPECT_EQ(caught.size(), 1U) << c.message;
    // The count above is an EXPECT and does not stop the test, so an empty list has to be kept
    // from being indexed.
    if (!caught.empty()) {
      EXPECT_EQ(caught[0].text, c.message);
      EXPECT_EQ(caught[0].caption, "Error") << "null caption shows the system's default";
      EXPECT_EQ(caught[0].owner, window) << c.message;
    }
    EXPECT_EQ(answers.queries, std::vector<WPARAM>{HOST_QUERY_TABWIDTH})
        << "no start-column query after a refusal";
    ::DestroyWindow(window);
  }
}

// --- Hostile answers and texts ---------------------------------------------------------------

TEST(HostileInput, OutOfRangeAnswersGiveTheDocumentedResults) {
  struct Row {
    const char* filter;
    std::string text;
    std::int32_t tabWidth;
    std::int32_t startColumn;
    std::string expected;
  };
  // Start columns are reduced to a remainder that is never negative: at width 4, -1 becomes 3 and
  // -2 becomes 2, while INT32_MIN is a multiple of 4 and becomes 0. In the row starting at
  // INT32_MAX - 3, the letter and two spaces end exactly on the stop at INT32_MAX, so the run
  // becomes one tab without the column overflowing.
  const Row rows[] = {
      {"ToSpace", T("a→b"), 0, 0, T("a·b")},  // width below 1 behaves as 1
      {"ToSpace", T("a→b"), -1, 0, T("a·b")},
      {"ToSpace", T("a→b"), 1, 0, T("a·b")},
      {"ToSpace", T("a→b"), 2, 0, T("a·b")},
      {"ToTab", T("a··b"), 0, 0, T("a··b")},
      {"ToTabStrict", T("a··b"), -1, 0, T("a→·b")},
      {"ToTab", T("a··b"), INT32_MAX, 0, T("a··b")},
      {"ToTabStrict", T("a··b"), INT32_MAX, INT32_MAX - 3, T("a→b")},
      {"ToSpace", T("→x"), 4, -1, T("·x")},  // start column reduced to 3
      {"ToSpace", T("→x"), 4, INT32_MIN, T("····x")},
      {"ToSpace", T("→x"), 4, INT32_MAX, T("·x")},
      {"ToTab", T("··x"), 4, -2, T("→x")},
      {"ToTabStrict", T("·→x"), 4, INT32_MAX, T("→→x")},
      {"ToTab", T("·→x"), 8, INT32_MIN, T("·→x")},
  };
  for (const Row& r : rows) {
    const CallResult result = Call(r.filter, r.text.c_str(), r.tabWidth, r.startColumn);
    EXPECT_EQ(Show(result.text), Show(r.expected))
        << r.filter << " width " << r.tabWidth << " start " << r.startColumn;
  }
}

// A text that ends at the very end of a readable page, followed by an inaccessible page: every
// filter must stop at the NUL, whatever unit the text ends in.
TEST(HostileInput, NothingIsReadPastTheNulAtAPageEnd) {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const SIZE_T page = system.dwPageSize;
  auto* pages = static_cast<char*>(
      ::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(::VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
  // Each ending tempts a scanner to look ahead: a lead byte without its second byte, escapes cut
  // short, a backslash with nothing after it, and blank runs that reach the NUL.
  const std::string endings[] = {"\x81", "\x1A", "\x1A\x81", "\x1A\x81\x82",      "a  \"\\",
                                 "x   ", "\t",   "'\\",      std::string(40, ' ')};
  for (const std::string& ending : endings) {
    // Puts the NUL on the last readable byte. With 4096-byte pages a one-byte ending starts at
    // offset 4094 and its NUL sits at 4095.
    char* text = pages + page - ending.size() - 1;
    std::memcpy(text, ending.c_str(), ending.size() + 1);
    for (const char* name : {"ToSpace", "ToTab", "ToTabStrict"}) {
      // Only the return is checked, because the failure looked for here is an access violation,
      // which a read of the next page would raise.
      const CallResult r = Call(name, text, 4, 3);
      EXPECT_TRUE(r.returned) << name << " " << Show(ending);
    }
  }
  ::VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(Concurrency, EightThreadsWithTheirOwnWindowsGetTheSameResults) {
  std::mt19937 rng(99);
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) {
    texts.push_back(kvtest::RandomText(rng, 2000));
  }
  const char* const names[] = {"ToSpace", "ToTab", "ToTabStrict"};
  std::vector<std::string> reference;
  for (const std::string& text : texts) {
    for (const char* name : names) {
      // Filled on this thread before the others start, in text-then-filter order, so text i with
      // filter j is entry 3 * i + j. The threads' loops must nest the same way, as they find
      // entries by counting.
      reference.push_back(Call(name, text.c_str(), 4, 1).text);
    }
  }
  // One slot per thread, so no lock is needed. The element type matters: vector<bool> packs its
  // elements, and neighbouring slots would then race.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        // Starts again in each round, so that every round compares with the same 60 reference
        // results.
        std::size_t k = 0;
        for (const std::string& text : texts) {
          for (const char* name : names) {
            const CallResult r = Call(name, text.c_str(), 4, 1);
            if (r.text != reference[k] || r.queries.size() != 2) {
              ++mismatches[static_cast<std::size_t>(t)];
            }
            ++k;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    // The counts may be read only after these joins, which also make the threads' writes visible
    // here.
    thread.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
