#!/bin/sh
# Renders the manual page as man(1) shows it, in the C locale and in UTF-8,
# and fails on any warning or error of the formatter; with groff at hand, also
# formats it with every groff warning turned on. Exits 77 (skipped) only when
# neither man nor groff is installed.
#
# usage: lint_manual.sh MANUAL WORK_DIR
set -eu
manual=$1
work=$2

if ! command -v man > /dev/null 2>&1 && ! command -v groff > /dev/null 2>&1; then
    echo "neither man nor groff is installed: the manual page is not linted"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
status=0

# A program's page (section 1) tells its exit status, a library's (section 3)
# its functions' return values.
case $(sed -n 's/^\.TH [^ ]* \([^ ]*\) .*/\1/p' "$manual") in
    3*) status_heading='RETURN VALUE' ;;
    *) status_heading='EXIT STATUS' ;;
esac

check() {  # check NAME: the formatter's run in $work/NAME.out and NAME.err
    if [ -s "$work/$1.err" ]; then
        echo "$1: warnings:"
        cat "$work/$1.err"
        status=1
    else
        echo "$1: no warning"
    fi
}

if command -v man > /dev/null 2>&1; then
    for locale in C C.UTF-8; do
        name=man-$locale
        if ! LC_ALL=$locale MANWIDTH=80 MANPAGER=cat PAGER=cat \
                man --warnings -l "$manual" > "$work/$name.out" 2> "$work/$name.err"; then
            echo "$name: man failed"
            status=1
        fi
        check "$name"
        # A page that renders at all shows its title and every section.
        for heading in NAME SYNOPSIS DESCRIPTION "$status_heading" EXAMPLES; do
            grep -q "^$heading\$" "$work/$name.out" || {
                echo "$name: the rendered page has no $heading section"
                status=1
            }
        done
    done
fi

if command -v groff > /dev/null 2>&1; then
    for device in ascii utf8; do
        name=groff-$device
        groff -man -ww -z -T"$device" "$manual" > "$work/$name.out" 2> "$work/$name.err" || {
            echo "$name: groff failed"
            status=1
        }
        check "$name"
    done
fi

exit $status
