# What the install, package and library tests share. Sourced by each, after
# its `set -eu`.

# Ends the test as failed, saying why.
fail() {
    echo "FAILED: $*"
    exit 1
}

# need TOOL WHAT: ends the test as skipped (status 77) where TOOL is not
# installed, saying WHAT is then not done.
need() {
    command -v "$1" > /dev/null 2>&1 || {
        echo "$1 is not installed: $2"
        exit 77
    }
}

# install_build CMAKE BUILD_DIR PREFIX [CONFIG]: `cmake --install` of the
# build tree into PREFIX, for CONFIG where one is given.
install_build() {
    if [ -n "${4:-}" ]; then
        "$1" --install "$2" --prefix "$3" --config "$4"
    else
        "$1" --install "$2" --prefix "$3"
    fi
}

# installed_libdir PREFIX: the library directory under PREFIX, relative to it
# (lib, lib64 or lib/<multiarch>): where pkgconfig/kuti.pc was installed.
installed_libdir() {
    (cd "$1" && find . -path '*/pkgconfig/kuti.pc') | sed -e 's,^\./,,' -e 's,/pkgconfig/kuti\.pc$,,'
}

# page_blocks PAGE DIR: the code blocks of the Markdown page PAGE marked with
# a line "<!-- file: NAME -->" before them, each into DIR/NAME, and those
# marked "<!-- run: NAME -->" into DIR/NAME.session.
page_blocks() {
    awk -v dir="$2" '
/^<!-- (file|run): [^ ]+ -->$/ { name = $3; if ($2 == "run:") name = name ".session"; next }
/^```/ {
    if (in_block) { in_block = 0; next }
    in_block = 1
    out = name == "" ? "" : dir "/" name
    if (out != "") printf "" > out
    name = ""
    next
}
{ name = "" }
in_block && out != "" { print > out }
' "$1"
}
