#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of this build tree.
#   packaging_test.sh install   install into the staging folder (the other checks read it)
#   packaging_test.sh tree      the staged tree holds exactly the promised files, relocatable
#   packaging_test.sh metadata  desktop entry and AppStream metadata valid and consistent
#   packaging_test.sh man       the manual pages: compressed, render without warnings, tell everything
#   packaging_test.sh deb       the Debian package: name, dependencies, files, changelog, lintian
#   packaging_test.sh clean     remove the staging folder
# The test command passes BUILD (the top build folder), SOURCE, STAGING, VERSION, APP_ID and
# RENDER (1 when polarcurve-render is built) in the environment.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The tree the project promises, relative to the prefix.
expected_files() {
    {
        echo bin/polarcurve
        [ "$RENDER" = 1 ] && echo bin/polarcurve-render
        echo "share/applications/$APP_ID.desktop"
        echo "share/metainfo/$APP_ID.metainfo.xml"
        echo "share/icons/hicolor/scalable/apps/$APP_ID.svg"
        echo "share/icons/hicolor/48x48/apps/$APP_ID.png"
        echo "share/icons/hicolor/128x128/apps/$APP_ID.png"
        echo share/man/man1/polarcurve.1.gz
        [ "$RENDER" = 1 ] && echo share/man/man1/polarcurve-render.1.gz
        echo share/doc/polarcurve/changelog.gz
        echo share/doc/polarcurve/copyright
    } | sort
}

same_lists() { # what, expected, found
    if [ "$2" != "$3" ]; then
        diff <(echo "$2") <(echo "$3") >&2 || true
        fail "$1 differs from the expected list (< expected, > found)"
    fi
}

check_tree() {
    same_lists "installed tree" "$(expected_files)" \
        "$(cd "$STAGING" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort)"
    for program in "$STAGING"/bin/*; do
        [ -x "$program" ] || fail "$program is not executable"
        # A run path into the build tree would tie the installed program to this machine.
        if readelf -d "$program" | grep -E 'RPATH|RUNPATH'; then
            fail "$program keeps a run path"
        fi
    done
    if grep -rlF -e "$BUILD" -e "$STAGING" "$STAGING/share"; then
        fail "installed data names the build or install folder"
    fi
    for size in 48 128; do
        file "$STAGING/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" |
            grep -q "PNG image data, $size x $size," || fail "the $size pixel icon is not $size x $size"
    done
}

# The first value of KEY in the desktop entry's main group.
desktop_value() {
    sed -n "s/^$1=//p" "$STAGING/share/applications/$APP_ID.desktop" | head -n1
}

# The main categories of the freedesktop menu: a menu shows an entry under each one it names.
main_categories="AudioVideo Audio Video Development Education Game Graphics Network Office
Science Settings System Utility"

# How many of the given categories are main ones.
count_main() {
    local count=0 category
    for category in "$@"; do
        if grep -qw -- "$category" <<<"$main_categories"; then count=$((count + 1)); fi
    done
    echo "$count"
}

check_metadata() {
    local desktop="$STAGING/share/applications/$APP_ID.desktop"
    local metainfo="$STAGING/share/metainfo/$APP_ID.metainfo.xml"
    local said
    # Its hints count too: one of them is the entry listed twice in a menu.
    said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate rejects $desktop: $said"
    [ -z "$said" ] || fail "desktop-file-validate has remarks on $desktop: $said"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

    local categories
    IFS=';' read -ra categories <<<"$(desktop_value Categories)"
    [ "$(count_main "${categories[@]}")" = 1 ] ||
        fail "the desktop entry's categories ${categories[*]} name other than one main category"
    mapfile -t categories < <(grep -oP '<category>\K[^<]+' "$metainfo")
    [ "$(count_main "${categories[@]}")" = 1 ] ||
        fail "the metadata's categories ${categories[*]} name other than one main category"

    # The three files are joined by the application id alone.
    [ "$(desktop_value Icon)" = "$APP_ID" ] || fail "the desktop entry's icon is not $APP_ID"
    [ -x "$STAGING/bin/$(desktop_value Exec)" ] || fail "the desktop entry starts no installed program"
    grep -qF "<id>$APP_ID</id>" "$metainfo" || fail "the metadata's id is not $APP_ID"
    grep -qF "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        fail "the metadata does not launch $APP_ID.desktop"
    grep -qF "<release version=\"$VERSION\"" "$metainfo" ||
        fail "the metadata has no release entry for $VERSION"
    grep -qF '<project_license>MIT</project_license>' "$metainfo" ||
        fail "the metadata's licence is not the project's"
    head -n1 "$SOURCE/LICENSE" | grep -q '^MIT License$' || fail "LICENSE is no longer MIT"
    # Every installed program is declared, so that a software centre finds the package by it.
    for program in "$STAGING"/bin/*; do
        grep -qF "<binary>$(basename "$program")</binary>" "$metainfo" ||
            fail "the metadata does not provide $(basename "$program")"
    done
}

# A page rendered as a reader sees it, one paragraph a line so that no text is broken.
render_page() {
    LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$1" 2>/dev/null | col -b
}

# gzip -9n: the best compression, and no name or time in the header (flags and time zero),
# so that a rebuild gives the same bytes.
check_gzip() {
    gzip -t "$1" || fail "$1 is not a valid gzip file"
    local header
    header=$(od -An -tx1 -N9 "$1" | tr -d ' \n')
    [ "${header:0:8}" = 1f8b0800 ] || fail "$1 keeps a name or other header fields ($header)"
    [ "${header:8:8}" = 00000000 ] || fail "$1 keeps a time stamp ($header)"
    [ "${header:16:2}" = 02 ] || fail "$1 is not compressed with -9 ($header)"
}

check_man() {
    local found
    found=$(find "$STAGING/share/man" -type f ! -name '*.gz')
    [ -z "$found" ] || fail "manual pages not compressed: $found"
    for page in "$STAGING"/share/man/man1/*.1.gz; do
        check_gzip "$page"
        local warnings
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
        local name rendered
        name=$(basename "$page" .1.gz)
        rendered=$(render_page "$page")
        grep -q "^NAME" <<<"$rendered" || fail "$(basename "$page") has no NAME section"
        grep -qE "^ +$name - " <<<"$rendered" || fail "$(basename "$page") is not named $name"
    done

    # Every message the program can show, taken from its sources, is explained.
    local page="$STAGING/share/man/man1/polarcurve.1.gz" text rendered messages
    rendered=$(render_page "$page")
    messages=$(cd "$SOURCE" && {
        # The rows of the formula engine's message table, the Draw command's refusal among them.
        grep -rhoP '\{TFormulaMessage::\w+, "\K[^"]+' formula
        grep -rhoP 'EMathError\("\K[^"]+' platform
    })
    [ "$(echo "$messages" | grep -c .)" -ge 14 ] || fail "found too few messages in the sources"
    while IFS= read -r text; do
        grep -qF -- "$text" <<<"$rendered" || fail "polarcurve(1) does not explain \"$text\""
    done <<<"$messages"

    # Every option of the render tool is explained.
    if [ "$RENDER" = 1 ]; then
        rendered=$(render_page "$STAGING/share/man/man1/polarcurve-render.1.gz")
        local options
        options=$("$STAGING/bin/polarcurve-render" --help | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)
        [ -n "$options" ] || fail "polarcurve-render --help lists no options"
        while IFS= read -r option; do
            grep -qF -- "$option" <<<"$rendered" || fail "polarcurve-render(1) does not explain $option"
        done <<<"$options"
    fi
}

# The sonames that the ELF notes of libraries opened with dlopen name in a program, one a line:
# notes of owner "FDO" and type 0x407c0c0a in its .note.dlopen section, each a JSON array of
# objects with a "soname" list. Read from the raw section, since readelf shows such notes
# differently from one binutils to the next.
dlopen_sonames() {
    local section at=0 size name_size text_size type name
    section=$(mktemp)
    objcopy -O binary --only-section=.note.dlopen "$1" "$section"
    size=$(stat -c %s "$section")
    # A note: three 32-bit words in the machine's order (name size, text size, type), then
    # the name and the text, each with its terminating zero and padded to 4 bytes.
    while [ $((at + 12)) -le "$size" ]; do
        read -r name_size text_size type < <(od -An -tu4 -j "$at" -N 12 "$section")
        name=$(head -c $((at + 12 + name_size - 1)) "$section" | tail -c $((name_size - 1)))
        at=$((at + 12 + (name_size + 3) / 4 * 4))
        if [ "$name" = FDO ] && [ "$type" = $((0x407c0c0a)) ]; then
            head -c $((at + text_size - 1)) "$section" | tail -c $((text_size - 1)) |
                grep -oP '"soname":\[\K[^]]*' | grep -oP '"\K[^"]+'
        fi
        at=$((at + (text_size + 3) / 4 * 4))
    done
    rm -f "$section"
}

# The installed package that holds the library `soname`, without the "t64" that Debian 13
# added to some names (the dependency check takes either).
package_of() {
    local owner
    owner=$(dpkg -S "*/$1" 2>/dev/null) || fail "no installed package holds $1"
    owner=${owner%%$'\n'*}
    owner=${owner%%[:,]*}
    echo "${owner%t64}"
}

check_deb() {
    out=$(mktemp -d) # global: the exit trap removes it after this function has returned
    trap 'rm -rf "$out"' EXIT
    cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
        cat "$out/cpack.log" >&2
        fail "cpack -G DEB failed"
    }
    local deb
    deb="$out/polarcurve_${VERSION}_$(dpkg --print-architecture).deb"
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$out")"

    local info depends
    info=$(dpkg-deb --info "$deb")
    echo "$info"
    grep -qx ' Package: polarcurve' <<<"$info" || fail "the package is not named polarcurve"
    grep -qx " Version: $VERSION" <<<"$info" || fail "the package's version is not $VERSION"
    depends=$(sed -n 's/^ Depends: //p' <<<"$info" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
    # libc and Qt come from dpkg-shlibdeps; the face of the plane's labels is named by hand.
    local needed="libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 fonts-dejavu-core"
    [ "$RENDER" = 1 ] && needed="$needed libfreetype6 libpng16-16"
    dpkg-deb -x "$deb" "$out/root"
    # The libraries opened only when needed are named by hand too, and the programs name them
    # in their notes: the package must depend on the package of each.
    local sonames soname
    sonames=$(for program in "$out"/root/usr/bin/*; do dlopen_sonames "$program"; done | sort -u)
    [ -n "$sonames" ] || fail "the packaged programs carry no note of the libraries they open"
    for soname in $sonames; do
        needed="$needed $(package_of "$soname")"
    done
    # Debian 13 renamed libraries whose interface holds a time_t (libqt6core6t64,
    # libpng16-16t64): either name of the same library will do.
    for package in $needed; do
        grep -qxF -e "$package" -e "${package}t64" <<<"$depends" ||
            fail "the package does not depend on $package"
    done

    same_lists "package contents" "$(expected_files | sed 's|^|usr/|')" \
        "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort)"
    for program in "$out"/root/usr/bin/*; do
        file "$program" | grep -q ', stripped' || fail "$(basename "$program") is not stripped"
    done

    # `apt changelog` and lintian read the changelog of a package without a Debian revision
    # here; its newest entry is this release, dated as the metadata dates it.
    local changelog="$out/root/usr/share/doc/polarcurve/changelog.gz" release_date
    check_gzip "$changelog"
    zcat "$changelog" >"$out/changelog"
    [ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" = "$VERSION" ] ||
        fail "the changelog's newest entry is not $VERSION"
    release_date=$(grep -oP "<release version=\"\Q$VERSION\E\" date=\"\K[^\"]+" \
        "$out/root/usr/share/metainfo/$APP_ID.metainfo.xml")
    [ "$(date -u -d "$(dpkg-parsechangelog -l "$out/changelog" -S Date)" +%F)" = "$release_date" ] ||
        fail "the changelog dates $VERSION otherwise than the metadata ($release_date)"

    # Errors and warnings both fail; lintian's informational and pedantic tags (hardening
    # flags, .comment sections) are left to the build's compiler options.
    local tags
    tags=$(lintian --fail-on none --tag-display-limit 0 "$deb" 2>&1) || fail "lintian failed: $tags"
    echo "$tags"
    if grep -qE '^[EW]: ' <<<"$tags"; then
        fail "lintian reports errors or warnings"
    fi
}

case "${1:-}" in
install)
    rm -rf "$STAGING"
    cmake --install "$BUILD" --prefix "$STAGING" >/dev/null
    ;;
tree) check_tree ;;
metadata) check_metadata ;;
man) check_man ;;
deb) check_deb ;;
clean) rm -rf "$STAGING" ;;
*) fail "unknown check '${1:-}'" ;;
esac
