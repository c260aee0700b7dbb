// Which language a file is: by its name, by its `#!` line, and a patch by its text whatever its
// name; and the look-alikes that must not be taken for what they resemble.
#include <gtest/gtest.h>

#include <string_view>

#include "lang/language.h"
#include "lang/readers.h"

namespace {

using kvconvert::lang::DetectLanguage;
using kvconvert::lang::Language;
using kvconvert::lang::LanguageName;
using kvconvert::lang::LooksLikePatch;

// The tests call DetectLanguage with a path and a text, holding one of them fixed so that the
// other decides. ByName pairs many paths with one neutral text, ByInterpreter pairs many texts
// with a name that tells nothing, and the patch test pairs them with a Markdown name that the text
// has to overrule. Together they pin the order of the evidence: a patch's text beats the name, and
// the name beats the #! line. Languages are compared through LanguageName, so that a failure shows
// names.
struct NameCase {
  std::string_view path;
  Language language;
};

// The text passed with each path has neither a #! line nor the look of a patch, so only the name
// can decide, and a name that no language claims must come out as Plain.
TEST(DetectLanguage, ByName) {
  // Case does not matter, as SETUP.PY and MAKEFILE show. Related languages share one value:
  // TypeScript's extensions give JavaScript, and C++ headers and sources give C. Dot files such as
  // .bashrc match as whole names, which is why .py alone is not Python.
  constexpr NameCase CASES[] = {
      {"Makefile", Language::Make},
      {"src/makefile", Language::Make},
      {"GNUmakefile", Language::Make},
      {"Makefile.am", Language::Make},
      {"Makefile.in", Language::Make},
      {"sub/Makefile.base", Language::Make},
      {"rules.mk", Language::Make},
      {"nmake.mak", Language::Make},
      {"Imakefile", Language::Make},
      {"Imake.tmpl", Language::Make},
      {"lib/local.am", Language::Make},
      {"MAKEFILE", Language::Make},  // a Windows checkout
      {"fix.patch", Language::Patch},
      {"fix.diff", Language::Patch},
      {"a/b.sh", Language::Shell},
      {"x.bash", Language::Shell},
      {"x.zsh", Language::Shell},
      {"x.ksh", Language::Shell},
      {"home/.bashrc", Language::Shell},
      {".bash_profile", Language::Shell},
      {".profile", Language::Shell},
      {".zshrc", Language::Shell},
      {"setup.py", Language::Python},
      {"SETUP.PY", Language::Python},
      {"gui.pyw", Language::Python},
      {"stubs.pyi", Language::Python},
      {"x.pl", Language::Perl},
      {"X.pm", Language::Perl},
      {"t/basic.t", Language::Perl},
      {"doc.pod", Language::Perl},
      {"x.rb", Language::Ruby},
      {"tasks.rake", Language::Ruby},
      {"kv.gemspec", Language::Ruby},
      {"Rakefile", Language::Ruby},
      {"Gemfile", Language::Ruby},
      {"index.php", Language::Php},
      {"view.phtml", Language::Php},
      {".github/workflows/ci.yml", Language::Yaml},
      {"x.yaml", Language::Yaml},
      {"README.md", Language::Markdown},
      {"x.markdown", Language::Markdown},
      {"x.mdown", Language::Markdown},
      {"x.mkd", Language::Markdown},
      {"x.c", Language::C},
      {"x.h", Language::C},
      {"x.cc", Language::C},
      {"x.cpp", Language::C},
      {"x.cxx", Language::C},
      {"x.c++", Language::C},
      {"x.hpp", Language::C},
      {"x.hh", Language::C},
      {"x.hxx", Language::C},
      {"x.inl", Language::C},
      {"sketch.ino", Language::C},
      {"view.m", Language::C},
      {"x.cs", Language::CSharp},
      {"x.go", Language::Go},
      {"x.rs", Language::Rust},
      {"x.js", Language::JavaScript},
      {"x.mjs", Language::JavaScript},
      {"x.cjs", Language::JavaScript},
      {"x.jsx", Language::JavaScript},
      {"x.ts", Language::JavaScript},
      {"x.tsx", Language::JavaScript},
      {"x.mts", Language::JavaScript},
      {"x.cts", Language::JavaScript},
      {"C:\\src\\Main.CPP", Language::C},
      // Look-alikes.
      {"Makefile.py", Language::Python},  // an extension a language claims wins over Makefile.
      {"makefiles", Language::Plain},
      {"notes.txt", Language::Plain},
      {"py", Language::Plain},
      {".py", Language::Plain},  // a name, not an extension
      {"archive.tar.gz", Language::Plain},
      {"dir.sh/README", Language::Plain},  // the last component decides
      {"", Language::Plain},
  };
  // EXPECT goes on after a mismatch, so one run lists every path that is wrong.
  for (const NameCase& c : CASES) {
    EXPECT_EQ(LanguageName(DetectLanguage(c.path, "text\n")), LanguageName(c.language)) << c.path;
  }
}

// A text and the language expected for it; the file name is fixed by the test that walks the
// table. Two tests use this type.
struct TextCase {
  std::string_view text;
  Language language;
};

// The name "script" has no extension and is no known file name, so the decision falls to the first
// line of the text.
TEST(DetectLanguage, ByInterpreter) {
  // With env the command has to be found behind env's own arguments. In "env -i PATH=/bin -u HOME
  // perl -w", -i is an option, PATH=/bin an assignment and HOME the value of -u, which leaves
  // perl. With -S the command may follow after a blank or be attached, as in -Spython3. A version
  // is ignored, so python3.11 is Python, but the name must otherwise match in full: shellcheck
  // starts with sh and is still Plain. The #! must be the very first two bytes.
  constexpr TextCase CASES[] = {
      {"#!/bin/sh\necho\n", Language::Shell},
      {"#!/bin/bash -e\n", Language::Shell},
      {"#! /bin/dash\n", Language::Shell},
      {"#!/usr/bin/zsh", Language::Shell},
      {"#!/bin/ksh\r\n", Language::Shell},
      {"#!/bin/ash\n", Language::Shell},
      {"#!/bin/mksh\n", Language::Shell},
      {"#!/usr/bin/env bash\n", Language::Shell},
      {"#!/usr/bin/python\n", Language::Python},
      {"#!/usr/bin/env python3\n", Language::Python},
      {"#!/usr/local/bin/python3.11 -u\n", Language::Python},
      {"#!/usr/bin/env -S python3 -u\n", Language::Python},
      {"#!/usr/bin/env -Spython3\n", Language::Python},
      {"#!/usr/bin/env -i PATH=/bin -u HOME perl -w\n", Language::Perl},
      {"#!/usr/bin/perl\n", Language::Perl},
      {"#!/usr/bin/env ruby\n", Language::Ruby},
      {"#!/usr/bin/php\n<?php\n", Language::Php},
      {"#!/usr/bin/env node\n", Language::JavaScript},
      {"#!/usr/bin/env -S deno run\n", Language::JavaScript},
      {"#!/usr/bin/env bun\n", Language::JavaScript},
      {"#!/usr/bin/make -f\nall:\n", Language::Make},
      // Look-alikes.
      {"#!/usr/bin/env\n", Language::Plain},
      {"#!/usr/bin/awk -f\n", Language::Plain},
      {"#!/usr/bin/shellcheck\n", Language::Plain},
      {"# !/bin/sh\n", Language::Plain},
      {"\n#!/bin/sh\n", Language::Plain},
      {"#!", Language::Plain},
      {"", Language::Plain},
  };
  for (const TextCase& c : CASES) {
    EXPECT_EQ(LanguageName(DetectLanguage("script", c.text)), LanguageName(c.language)) << c.text;
  }
  // The name comes first.
  EXPECT_EQ(DetectLanguage("x.rb", "#!/bin/sh\n"), Language::Ruby);
}

// A mail patch as git format-patch writes it.
constexpr std::string_view MAIL_PATCH =
    "From 0123456789abcdef0123456789abcdef01234567 Mon Sep 17 00:00:00 2001\n"
    "From: A <a@example.org>\n"
    "Subject: [PATCH] Fix\n"
    "\n"
    "Why.\n"
    "---\n"
    " x.c | 2 +-\n"
    "\n"
    "diff --git a/x.c b/x.c\n";

// The fixed name notes.md makes both outcomes telling: Patch means the text overruled the name,
// and Markdown means the text was not convincing and the name stood.
TEST(DetectLanguage, PatchWhateverTheName) {
  // A bare unified diff needs its ---, +++ and @@ lines together at the start, so "--- a/x\n+++
  // b/x\nno hunk\n" stays Markdown. A diff command line before them is enough without a hunk, as
  // in the row that begins "Only in b: y". Mail headers count only if a diff follows: "Subject:
  // notes" with prose after it does not. Likewise "Index:" needs the ruler and file line below it,
  // which "Index: of terms" lacks.
  constexpr TextCase CASES[] = {
      {MAIL_PATCH, Language::Patch},
      // Mail headers without the format-patch line, then the message.
      {"From: A <a@example.org>\nDate: Mon, 1 Jan 2024\nSubject: [PATCH] x\n  continued\n\n"
       "Message.\n\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n",
       Language::Patch},
      {"diff --git a/x b/x\nindex 1..2 100644\n", Language::Patch},
      {"--- a/x\t2024-01-01\n+++ b/x\n@@ -1,2 +1,2 @@\n x\n", Language::Patch},
      {"--- a/x\r\n+++ b/x\r\n@@ -1 +1 @@\r\n", Language::Patch},
      {"diff -ruN a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n", Language::Patch},
      {"Only in b: y\ndiff -u a/x b/x\n--- a/x\n+++ b/x\n", Language::Patch},
      {"Index: x.c\n===================================================================\n--- x.c\n",
       Language::Patch},
      {"*** a/x\n--- b/x\n***************\n*** 1 ****\n", Language::Patch},
      // Look-alikes: a document that shows a diff, a YAML document, a lone header.
      {"# Fix\n\n```diff\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n```\n", Language::Markdown},
      {"Notes\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n", Language::Markdown},
      {"---\nkey: 1\n", Language::Markdown},
      {"--- a/x\n+++ b/x\nno hunk\n", Language::Markdown},
      {"--- a/x\n", Language::Markdown},
      {"Subject: notes\n\nprose only\n", Language::Markdown},
      {"Title: x\n\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n", Language::Markdown},  // no mail header
      {"From 0123 Mon Sep 17 00:00:00 2001\n", Language::Markdown},
      {"Index: of terms\n", Language::Markdown},
  };
  for (const TextCase& c : CASES) {
    EXPECT_EQ(LanguageName(DetectLanguage("notes.md", c.text)), LanguageName(c.language)) << c.text;
  }
  // The same holds for a name without an extension and for one that would otherwise be Plain.
  EXPECT_EQ(DetectLanguage("0001-fix", MAIL_PATCH), Language::Patch);
  EXPECT_EQ(DetectLanguage("fix.txt", "diff --git a/x b/x\n"), Language::Patch);
  // These three diff lines make a patch when they open a text. Behind a #! line they do not, and
  // the script keeps its language.
  EXPECT_EQ(DetectLanguage("build.sh", "#!/bin/sh\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n"),
            Language::Shell);
  // Asked directly, since through DetectLanguage a refusal would show only as whatever the name
  // gives. An empty text has no first line to judge.
  EXPECT_FALSE(LooksLikePatch(""));
  // A mail's headers that end the text before any message or diff.
  EXPECT_FALSE(LooksLikePatch("From: a\nSubject: b"));
}

}  // namespace
