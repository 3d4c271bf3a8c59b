#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of this build tree.
#   packaging_test.sh install   install into the staging folder (the other checks read it)
#   packaging_test.sh tree      the staged tree holds exactly the promised files, relocatable
#   packaging_test.sh metadata  desktop entry and AppStream metadata valid and consistent
#   packaging_test.sh man       the manual pages render without warnings and tell everything
#   packaging_test.sh deb       the Debian package: name, dependencies, files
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
        echo share/man/man1/polarcurve.1
        [ "$RENDER" = 1 ] && echo share/man/man1/polarcurve-render.1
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

check_metadata() {
    local desktop="$STAGING/share/applications/$APP_ID.desktop"
    local metainfo="$STAGING/share/metainfo/$APP_ID.metainfo.xml"
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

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

check_man() {
    for page in "$STAGING"/share/man/man1/*.1; do
        local warnings
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
        local name rendered
        name=$(basename "$page" .1)
        rendered=$(render_page "$page")
        grep -q "^NAME" <<<"$rendered" || fail "$(basename "$page") has no NAME section"
        grep -qE "^ +$name - " <<<"$rendered" || fail "$(basename "$page") is not named $name"
    done

    # Every message the program can show, taken from its sources, is explained.
    local page="$STAGING/share/man/man1/polarcurve.1" text rendered messages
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
        rendered=$(render_page "$STAGING/share/man/man1/polarcurve-render.1")
        local options
        options=$("$STAGING/bin/polarcurve-render" --help | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)
        [ -n "$options" ] || fail "polarcurve-render --help lists no options"
        while IFS= read -r option; do
            grep -qF -- "$option" <<<"$rendered" || fail "polarcurve-render(1) does not explain $option"
        done <<<"$options"
    fi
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
    [ "$RENDER" = 1 ] && needed="$needed libfreetype6 libpng16-16 libfontconfig1"
    for package in $needed; do
        grep -qx -- "$package" <<<"$depends" || fail "the package does not depend on $package"
    done

    same_lists "package contents" "$(expected_files | sed 's|^|usr/|')" \
        "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort)"
    dpkg-deb -x "$deb" "$out/root"
    for program in "$out"/root/usr/bin/*; do
        file "$program" | grep -q ', stripped' || fail "$(basename "$program") is not stripped"
    done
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
