#!/usr/bin/env bash
# Does `kvconvert indent --in-place` (or, with KVCONVERT_MODE=tidy, `kvconvert tidy --in-place`)
# keep a tree's meaning? Runs it on a copy of TREE and holds
# every file it changed to that file's own language tool: make's database, shfmt's syntax tree,
# Python's AST, the YAML documents, the HTML of Markdown, C and C++ tokens, JSON's values; a patch
# must not change at all. Files of a language with no tool here are counted as not checked.
# Usage: scripts/meaning-check.sh KVCONVERT TREE
# Prints the files not checked, then one line per file whose meaning changed (NAME: what differs),
# then "N changed files, M checked, K not checked, F differ". Exit status 0 when none differ, 1
# when some do, 2 when the check itself could not run (or kvconvert failed without a difference).
# TREE is never written: kvconvert runs on one copy, and the tools read the other, since make
# may remake a makefile even with -n. $TMPDIR must hold two copies of TREE. Give the top of a
# work tree: below it, the copy has no git to tell kvconvert which files are ignored.
set -u

if [ $# -ne 2 ] || [ ! -d "$2" ]; then
  echo "usage: $0 KVCONVERT TREE" >&2
  exit 2
fi
kvconvert=$(realpath "$1") || exit 2
tree=$(realpath "$2") || exit 2
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# The copies sit at TREE's own path under $tmp/orig and $tmp/work, with the .editorconfig files
# of the folders above TREE beside them: kvconvert looks up to a root = true.
orig=$tmp/orig$tree
work=$tmp/work$tree
mkdir -p "$orig" "$work"
dir=$tree
while [ "$dir" != / ]; do
  dir=$(dirname "$dir")
  if [ -f "$dir/.editorconfig" ]; then
    cp "$dir/.editorconfig" "$tmp/orig$dir/" || exit 2
    cp "$dir/.editorconfig" "$tmp/work$dir/" || exit 2
  fi
done
if ! cp -a "$tree/." "$orig/" || ! cp -a "$tree/." "$work/"; then
  echo "$0: could not copy $tree" >&2
  exit 2
fi

trouble=0
mode=${KVCONVERT_MODE:-indent}
(cd "$work" && "$kvconvert" "$mode" --in-place .) 2> "$tmp/kvconvert.err"
status=$?
sed 's/^/  /' "$tmp/kvconvert.err" >&2
# tidy --in-place exits with 1 when a problem that no fix removes remains.
if [ "$status" != 0 ] && ! { [ "$mode" = tidy ] && [ "$status" = 1 ]; }; then
  echo "$0: kvconvert $mode --in-place exited with status $status" >&2
  trouble=1
fi

# What changed, with git's comparison of two folders: added (A), deleted (D), modified (M) or of
# another type (T); a .git folder is git's, not the project's.
(cd "$tmp" && git -c core.quotepath=off diff --no-index --no-renames --name-status -z \
  "orig$tree" "work$tree") > "$tmp/status"
[ $? -le 1 ] || {
  echo "$0: git could not compare the copies" >&2
  exit 2
}

cat > "$tmp/compare.py" <<'EOF'
# compare.py NAME...: each NAME (relative to the copies) as its language tool reads it in the
# copy before and after; one line per NAME: "ok NAME", "differ NAME: ...", "unchecked NAME: ...".
import ast, io, os, re, shutil, subprocess, sys, warnings

ORIG, WORK = os.environ["MEANING_ORIG"], os.environ["MEANING_WORK"]
TREE = os.environ["MEANING_TREE"]
TOOL_NAMES = {"make": "make", "shell": "shfmt", "python": "Python", "yaml": "YAML",
              "markdown": "Markdown", "c": "clang", "json": "JSON", "patch": "a patch"}
BY_SUFFIX = [
    (r"\.(patch|diff)$", "patch"),
    (r"^([Mm]akefile.*|GNUmakefile)$|\.(mk|make)$", "make"),
    (r"\.(sh|bash|ksh|bats)$", "shell"),
    (r"\.(py|pyw|pyi)$", "python"),
    (r"\.(yml|yaml)$", "yaml"),
    (r"\.(md|markdown)$", "markdown"),
    (r"\.(c|h|cc|cpp|cxx|hpp|hh|hxx)$", "c"),
    (r"\.json$", "json"),
    (r"\.([cm]?js|jsx|[cm]?ts|tsx)$", "JavaScript"),
    (r"\.go$", "Go"),
    (r"\.rs$", "Rust"),
    (r"\.cs$", "C#"),
    (r"\.(pl|pm|t)$", "Perl"),
    (r"\.rb$|^(Rakefile|Gemfile)$", "Ruby"),
    (r"\.php$", "PHP"),
]
BY_INTERPRETER = [
    (r"^(sh|bash|dash|ksh|mksh|ash)$", "shell"),
    (r"^python[0-9.]*$", "python"),
    (r"^make$", "make"),
    (r"^(node|nodejs|deno)$", "JavaScript"),
    (r"^perl[0-9.]*$", "Perl"),
    (r"^ruby[0-9.]*$", "Ruby"),
    (r"^php[0-9.]*$", "PHP"),
]


def kind(name, head):
    """The file's language the way a person would say it: a diff or a mail patch whatever its
    name, then its name, then its #! line."""
    lines = head.split(b"\n")
    first, second = lines[0], lines[1] if len(lines) > 1 else b""
    if (re.match(rb"From [0-9a-f]{40} ", first) or re.match(rb"diff (--git |-)", first)
            or first.startswith(b"Index: ")
            or (first.startswith(b"--- ") and second.startswith(b"+++ "))):
        return "patch"
    base = os.path.basename(name)
    for pattern, what in BY_SUFFIX:
        if re.search(pattern, base):
            return what
    words = first[2:].decode("latin-1").split() if first.startswith(b"#!") else []
    if words and os.path.basename(words[0]) == "env":
        words = [w for w in words[1:] if not w.startswith("-") and "=" not in w]
    if words:
        for pattern, what in BY_INTERPRETER:
            if re.match(pattern, os.path.basename(words[0])):
                return what
    return "other"


def python_text(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            with open(path, "rb") as f:
                return ast.dump(ast.parse(f.read()))
        except SyntaxError as e:
            return f"refused: {type(e).__name__}: {e.msg} (line {e.lineno})"
        except (ValueError, RecursionError, MemoryError) as e:
            return f"refused: {type(e).__name__}: {e}"


def yaml_text(path):
    import pprint
    import yaml
    try:
        with open(path, "rb") as f:
            return pprint.pformat(list(yaml.safe_load_all(f)), sort_dicts=False)
    except yaml.YAMLError as e:
        mark = getattr(e, "problem_mark", None)
        where = f" (line {mark.line + 1})" if mark else ""
        return f"refused: {type(e).__name__}: {getattr(e, 'problem', None) or e}{where}"
    except (ValueError, RecursionError) as e:
        return f"refused: {type(e).__name__}: {e}"


def json_text(path):
    import json
    try:
        with open(path, "rb") as f:
            return repr(json.load(f))
    except (ValueError, RecursionError) as e:
        return f"refused: {type(e).__name__}: {e}"


def markdown_text(path):
    # What `python3 -m markdown FILE` prints: the module's command runs markdownFromFile.
    import markdown
    out = io.BytesIO()
    try:
        markdown.markdownFromFile(input=path, output=out, encoding="utf-8")
    except (ValueError, RecursionError) as e:
        return f"refused: {type(e).__name__}: {e}"
    # Blanks that start or end a line of HTML text, or end a block, are nothing to a browser (a
    # paragraph's continuation lines and last words give them); in <pre> and <code> they are
    # shown as they are.
    html = out.getvalue().decode("utf-8")
    parts = re.split(r"(<pre>.*?</pre>|<code>.*?</code>)", html, flags=re.S)
    loose = re.compile(r"\n[ \t]+|[ \t]+(?=\n|</(?:p|li|h[1-6]|blockquote|td|th|dd|dt)>)")
    return "".join(p if i % 2 else loose.sub(lambda m: m.group(0).strip(" \t"), p)
                   for i, p in enumerate(parts))


# Positions are where a node is, not what it is.
SHELL_POSITIONS = {"Hash", "Lbrace", "Rbrace", "Lparen", "Rparen", "Dollar", "Lbrack", "Rbrack"}


def without_positions(node):
    if isinstance(node, dict):
        return {k: without_positions(v) for k, v in node.items()
                if not (k.endswith("Pos") or k.endswith("End") or k in SHELL_POSITIONS
                        or (isinstance(v, dict) and set(v) == {"Offset", "Line", "Col"}))}
    if isinstance(node, list):
        return [without_positions(v) for v in node]
    return node


def shell_text(path):
    import json
    with open(path, "rb") as f:
        run = subprocess.run(["shfmt", "--tojson", "--filename", os.path.basename(path)],
                             stdin=f, capture_output=True)
    if run.returncode != 0:
        # A column moves with the indentation; the line does not.
        message = re.sub(r"^([^\n]*?:\d+):\d+:", r"\1:", run.stderr.decode("utf-8", "replace"))
        return "refused: " + message.strip()
    tree = without_positions(json.loads(run.stdout))
    return json.dumps(tree, ensure_ascii=False, indent=0)


C_RECORD = re.compile(r"(\w+) '(.*)'\t((?: \[\w+(?:='.*')?\])*)", re.S)


def c_text(path):
    # -dump-raw-tokens writes on standard error, one token a record ending in its location.
    with open(path, "rb") as f:
        run = subprocess.run(["clang", "-cc1", "-dump-raw-tokens", "-x", "c++", "-"],
                             stdin=f, capture_output=True)
    text = run.stderr.decode("utf-8", "surrogateescape")
    tokens = []
    for record in re.split(r"\tLoc=<<stdin>:\d+:\d+>\n", text):
        if not record:
            continue
        match = C_RECORD.fullmatch(record)
        if not match:
            tokens.append("message " + re.sub(r"<stdin>:\d+:\d+", "<stdin>", record))
            continue
        what, spelling = match.group(1), match.group(2)
        if what == "comment":
            continue  # a comment is one space to the compiler
        if what == "unknown" and spelling.strip(" \t\n\r\f\v") == "":
            # A newline ends a directive; blanks within a line keep "A (x)" from being "A(x)".
            tokens += ["newline"] * spelling.count("\n") if "\n" in spelling else ["blank"]
            continue
        tokens.append(f"{what} {spelling!r}")
    # Blanks at the start or the end of a line separate nothing, nor line breaks at the end.
    runs = [t for i, t in enumerate(tokens) if t != "blank" or i == 0 or tokens[i - 1] != "blank"]
    kept = [t for i, t in enumerate(runs)
            if t != "blank" or (0 < i < len(runs) - 1
                                and runs[i - 1] != "newline" and runs[i + 1] != "newline")]
    while kept and kept[-1] == "newline":
        kept.pop()
    kept.append(f"status {run.returncode}")
    return "\n".join(kept)


TIMESTAMP = re.compile(r"\d{4}-\d\d-\d\d|\d\d:\d\d:\d\d(\.\d+)?")
MAKE_ENVIRONMENT = {k: v for k, v in os.environ.items()
                    if not k.startswith("MEANING_")
                    and k not in ("MAKEFLAGS", "MFLAGS", "GNUMAKEFLAGS", "MAKELEVEL", "MAKEFILES")}


def make_text(path, root):
    try:
        command = ["make", "-pn", "-f", os.path.basename(path), "-C", os.path.dirname(path)]
        run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                             env=MAKE_ENVIRONMENT, timeout=300)
    except subprocess.TimeoutExpired:
        return None
    base = root[:len(root) - len(TREE)]  # where the copy's folders above TREE are

    def plain(data):
        text = data.decode("utf-8", "surrogateescape").replace(root, "TREE").replace(base, "BASE")
        return TIMESTAMP.sub("TIME", text)
    # What stops make comes first: it says more than the output that then goes missing.
    lines = ["standard error: " + plain(run.stderr), f"status {run.returncode}"]
    database = []
    in_database, in_define = False, False
    for line in plain(run.stdout).split("\n"):
        if line.startswith("# Make data base, printed on"):
            in_database = True
        if line.startswith("#"):
            continue
        if not in_database:
            # The recipes that -n prints: their leading and trailing blanks are the shell's.
            lines.append(line.strip(" \t"))
            continue
        if in_define:
            in_define = line != "endef"
        elif re.match(r"(override |export |private )*define ", line):
            in_define = True
        elif line.startswith("\t"):
            # A recipe line: after its first tab, the blanks that begin and end it are the
            # shell's, not make's.
            line = "\t" + line[1:].strip(" \t")
        database.append(line)
    # make prints its tables in an order that follows the files' paths: compare the entries.
    lines += sorted("\n".join(database).split("\n\n"))
    return "\n".join(lines)


def excerpts(x, y):
    """Where two readings part: in text made of lines, the line before and the first line that
    differs; else the characters around the first difference."""
    at = next((i for i, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y)))
    start, ends = max(0, at - 40), [at + 60, at + 60]
    if "\n" in x[:at] or "\n" in y[:at] or "\n" in x[at:] or "\n" in y[at:]:
        line_start = x.rfind("\n", 0, at)
        start = x.rfind("\n", 0, line_start) + 1 if line_start > 0 else 0
        start = max(start, at - 100)
        ends = [t.find("\n", at) % (len(t) + 1) for t in (x, y)]
    def cut(text, end):
        end = min(end, at + 100)
        more = "..." if end < len(text) else ""
        return repr(("..." if start > 0 else "") + text[start:end] + more)
    return cut(x, ends[0]), cut(y, ends[1])


def first_changed_line(a, b):
    for number, (x, y) in enumerate(zip(a.split(b"\n"), b.split(b"\n")), 1):
        if x != y:
            return number
    return min(a.count(b"\n"), b.count(b"\n")) + 1


def check(name):
    before, after = os.path.join(ORIG, name), os.path.join(WORK, name)
    if not os.path.lexists(before):
        return "differ", "created by kvconvert"
    if not os.path.lexists(after):
        return "differ", "removed by kvconvert"
    if os.path.islink(before) or os.path.islink(after):
        return "differ", "a symbolic link replaced or changed"
    if os.stat(before).st_mode != os.stat(after).st_mode:
        return "differ", f"mode {oct(os.stat(before).st_mode)} became {oct(os.stat(after).st_mode)}"
    with open(before, "rb") as f:
        a = f.read()
    with open(after, "rb") as f:
        b = f.read()
    what = kind(name, a[:4096])
    if what == "patch":
        line = first_changed_line(a, b)
        return "differ", f"a patch, changed from line {line}: any change breaks it"
    readers = {"python": python_text, "yaml": yaml_text, "markdown": markdown_text,
               "shell": shell_text, "c": c_text, "json": json_text}
    tools = {"shell": "shfmt", "c": "clang", "make": "make"}
    if what not in readers and what != "make":
        return "unchecked", f"not checked ({what})"
    if what in tools and not shutil.which(tools[what]):
        return "unchecked", f"not checked ({tools[what]} is not installed)"
    if what == "make":
        x, y = make_text(before, ORIG), make_text(after, WORK)
        if x is None or y is None:
            return "unchecked", "not checked (make did not finish in 5 minutes)"
    else:
        x, y = readers[what](before), readers[what](after)
    if x == y:
        return "ok", ""
    tool = TOOL_NAMES[what]
    line = first_changed_line(a, b)
    if y.startswith("refused: ") and not x.startswith("refused: "):
        return "differ", f"{tool} now refuses it (first changed line {line}): {y[9:][:300]}"
    was, now = excerpts(x, y)
    return "differ", (f"{tool} reads it differently (first changed line {line}): "
                      f"was {was}, now {now}")


for name in sys.argv[1:]:
    try:
        verdict, message = check(name)
    except Exception as e:  # a fault of this check, not of the file: said as such
        verdict, message = "unchecked", f"not checked (the check failed: {type(e).__name__}: {e})"
    shown = name.encode("utf-8", "surrogateescape").decode("utf-8", "replace").replace("\n", "\\n")
    line = f"{verdict}\t{shown}" + (f": {message}" if message else "")
    # One write for each line, short enough for the pipe to keep it whole among the others'.
    os.write(1, (line[:3000] + "\n").encode("utf-8", "replace"))
EOF

# Each entry is "STATUS\0PATH\0", PATH under orig$tree/ or work$tree/ (names may hold newlines).
# Files under a .git folder are left out.
: > "$tmp/names"
while IFS= read -r -d '' state && IFS= read -r -d '' path; do
  case $state in A) name=${path#"work$tree/"} ;; *) name=${path#"orig$tree/"} ;; esac
  case /$name/ in */.git/*) continue ;; esac
  printf '%s\0' "$name" >> "$tmp/names"
done < "$tmp/status"

export MEANING_ORIG=$orig MEANING_WORK=$work MEANING_TREE=$tree
xargs -0 -r -n 16 -P "$(nproc)" /usr/bin/python3 "$tmp/compare.py" < "$tmp/names" |
  LC_ALL=C sort -k 2 > "$tmp/results"

changed=$(tr -cd '\0' < "$tmp/names" | wc -c)
if [ "$(wc -l < "$tmp/results")" != "$changed" ]; then
  echo "$0: some files were not compared (see the messages above)" >&2
  trouble=1
fi
unchecked=$(grep -c '^unchecked' "$tmp/results")
differ=$(grep -c '^differ' "$tmp/results")
sed -n 's/^unchecked\t//p' "$tmp/results"
sed -n 's/^differ\t//p' "$tmp/results"
echo "$changed changed files, $((changed - unchecked)) checked, $unchecked not checked, $differ differ"
if [ "$differ" -gt 0 ]; then
  exit 1
fi
[ "$trouble" = 0 ] || exit 2
exit 0
