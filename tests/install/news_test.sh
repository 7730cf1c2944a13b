#!/bin/sh
# The changelog that the Debian packages carry, made from NEWS.md by
# cmake/debian-changelog.cmake: NEWS.md has a section for the project's
# version, the changelog starts with it and holds every older version of
# NEWS.md after it, newest first, in lines lintian accepts; where dpkg-dev is
# installed, dpkg-parsechangelog reads it as Debian would, each entry later
# than the one before. And the script refuses a version that NEWS.md does
# not name, rather than make a changelog that disagrees with the package.
#
# usage: news_test.sh CMAKE SOURCE_DIR WORK_DIR VERSION
set -eu
cmake=$1
source_dir=$2
work=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"

rm -rf "$work"
mkdir -p "$work"
maintainer="kuti maintainers <maintainers@example.org>"

# make_changelog VERSION OUTPUT: the script's run, its messages in OUTPUT.log.
make_changelog() {
    "$cmake" "-DNEWS=$source_dir/NEWS.md" "-DVERSION=$1" "-DMAINTAINER=$maintainer" "-DOUTPUT=$2" \
        -P "$source_dir/cmake/debian-changelog.cmake" > "$2.log" 2>&1
}

grep -Eq "^## $(echo "$version" | sed 's/\./\\./g') - [0-9]{4}-[0-9]{2}-[0-9]{2}\$" "$source_dir/NEWS.md" ||
    fail "NEWS.md has no section \"## $version - YYYY-MM-DD\" for the project's version"
changelog=$work/changelog
make_changelog "$version" "$changelog" || {
    cat "$changelog.log"
    fail "no changelog was made from NEWS.md for $version"
}
echo "ok: NEWS.md has a section for $version"

# The versions of NEWS.md from this one down, as the changelog should list them.
sed -n 's/^## \([0-9][0-9.]*\) - .*/\1/p' "$source_dir/NEWS.md" | sed -n "/^$version\$/,\$p" > "$work/expected-versions"
sed -n 's/^kuti (\([^)]*\)) unstable; urgency=medium$/\1/p' "$changelog" > "$work/versions"
cmp -s "$work/expected-versions" "$work/versions" || {
    diff -u "$work/expected-versions" "$work/versions" || true
    fail "the changelog's versions are not those of NEWS.md from $version down"
}
[ "$(grep -c '^ -- ' "$changelog")" -eq "$(wc -l < "$work/versions")" ] ||
    fail "not every entry of the changelog ends in a trailer line"
! grep -n '.\{81,\}' "$changelog" || fail "the changelog has lines longer than 80 characters"
! grep -n '`' "$changelog" || fail "the changelog keeps Markdown's code quotes"
echo "ok: the changelog lists $(tr '\n' ' ' < "$work/versions")newest first"

# The entry of this version lists every change of its section, and has some.
news_items=$(sed -n "/^## $(echo "$version" | sed 's/\./\\./g') - /,/^## /p" "$source_dir/NEWS.md" | grep -c '^- ' || true)
entry_items=$(sed -n '1,/^ -- /p' "$changelog" | grep -c '^    - ' || true)
[ "$news_items" -gt 0 ] || fail "NEWS.md's section for $version lists no change"
[ "$entry_items" -eq "$news_items" ] ||
    fail "the changelog's entry for $version lists $entry_items changes, NEWS.md's section $news_items"
echo "ok: the entry for $version lists the $news_items changes of its section"

if command -v dpkg-parsechangelog > /dev/null 2>&1; then
    [ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] ||
        fail "dpkg-parsechangelog reads version $(dpkg-parsechangelog -l "$changelog" -S Version), not $version"
    [ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$maintainer" ] ||
        fail "dpkg-parsechangelog reads another maintainer: $(dpkg-parsechangelog -l "$changelog" -S Maintainer)"
    dpkg-parsechangelog -l "$changelog" --all --format rfc822 | sed -n "s/^Version: //p" | sort > "$work/parsed-versions"
    sort "$work/versions" | cmp -s - "$work/parsed-versions" ||
        fail "dpkg-parsechangelog reads other versions: $(tr '\n' ' ' < "$work/parsed-versions")"
    # lintian wants each entry later than the one before it.
    dpkg-parsechangelog -l "$changelog" --all --format rfc822 | sed -n "s/^Timestamp: //p" > "$work/times"
    sort -n -r -u "$work/times" | cmp -s "$work/times" - ||
        fail "the entries' times do not go down strictly from the newest: $(tr '\n' ' ' < "$work/times")"
    echo "ok: dpkg-parsechangelog reads every entry, each later than the one before"
else
    echo "dpkg-parsechangelog is not installed: the changelog is not read as Debian would"
fi

if make_changelog 0.0.0 "$work/unknown"; then
    fail "a changelog was made for version 0.0.0, which NEWS.md does not name"
fi
# CMake wraps a message at a width, so where its lines break depends on the
# length of the paths in it: the message is read with its white space as
# single spaces.
tr -s ' \n\t' '   ' < "$work/unknown.log" | grep -Fq "has no section for version 0.0.0" ||
    fail "the script refused version 0.0.0 without saying why: $(cat "$work/unknown.log")"
echo "ok: a version that NEWS.md does not name is refused"
