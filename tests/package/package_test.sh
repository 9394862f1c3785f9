#!/usr/bin/env bash
# Makes both packages of this build with cpack, then checks them as a user
# would meet them: the archive holds the bundle alone; the Debian package,
# unpacked with dpkg-deb, holds the bundle in /usr/OFX/Plugins,
# torvane-render and torvane-farm in /usr/bin, its source reader and colour
# module in /usr/lib/torvane, its colour config in /usr/share/torvane, and the
# documentation with the copyright file in /usr/share/doc/torvane, declares
# the runtime dependencies of all of them (the reader's and the colour
# module's libraries included), its
# torvane-render renders with its own bundle, over a source read by its own
# reader and, for another colourspace, with its own colour config, the same
# pixels as the build, and its torvane-farm plans a job with that
# torvane-render. Every version shown equals the project's.
#   package_test.sh CPACK BUILD_DIR VERSION IDENTIFIER SOURCE_DIR
set -euo pipefail
cpack="$1" build="$2" version="$3" identifier="$4" source="$5"

if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "SKIPPED: dpkg-deb is missing (Debian package dpkg), so the Debian package cannot be made or read"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# plist_value FILE KEY: the <string> after <key>KEY</key>.
plist_value() { tr -d '\n\t' <"$1" | sed -n "s|.*<key>$2</key> *<string>\([^<]*\)</string>.*|\1|p"; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
archive="$work/packages/Torvane.ofx.bundle-$version-Linux-x86-64.tar.gz"
deb="$work/packages/torvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$archive" ] || fail "no archive $(basename "$archive"): $(ls "$work/packages")"
[ -f "$deb" ] || fail "no Debian package $(basename "$deb"): $(ls "$work/packages")"

bundle_files="Torvane.ofx.bundle/Contents/Info.plist
Torvane.ofx.bundle/Contents/Linux-x86-64/Torvane.ofx
Torvane.ofx.bundle/Contents/Resources/$identifier.png"

# The archive: the bundle alone, at its top.
listed="$(tar -tzf "$archive" | grep -v '/$' | sort)"
[ "$listed" = "$bundle_files" ] || fail "archive holds:"$'\n'"$listed"
mkdir "$work/plugins"
tar -xzf "$archive" -C "$work/plugins"

# The Debian package: the bundle in the OpenFX folder, the commands in
# /usr/bin, the pages of the tree's documentation with their pictures.
dpkg-deb -x "$deb" "$work/root"
docs="$(cd "$source" && find README.md host/README.md docs -type f | sed 's|^|usr/share/doc/torvane/|')"
expected="$(sed 's|^|usr/OFX/Plugins/|' <<<"$bundle_files")"$'\n'"usr/bin/torvane-render"$'\n'"usr/bin/torvane-farm"$'\n'"usr/bin/torvane-designer"$'\n'"usr/lib/torvane/torvane-source-reader.so"$'\n'"usr/lib/torvane/torvane-ocio.so"$'\n'"usr/share/torvane/config.ocio"
expected+=$'\n'"$docs"$'\n'"usr/share/doc/torvane/copyright"
unpacked="$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)"
[ "$unpacked" = "$(sort <<<"$expected")" ] || fail "Debian package holds:"$'\n'"$unpacked"
for command in torvane-render torvane-farm torvane-designer; do
    [ -x "$work/root/usr/bin/$command" ] || fail "$command is not executable"
done
copyright="$work/root/usr/share/doc/torvane/copyright"
grep -q "^Upstream-Name: Torvane$" "$copyright" && grep -q "All rights reserved" "$copyright" ||
    fail "the copyright file: $(cat "$copyright")"
# Every link and picture of the installed pages resolves inside the package.
while IFS=: read -r page target; do
    target="${target#*](}" target="${target%)}" target="${target%%#*}"
    [ -z "$target" ] || [ -e "$work/root/$(dirname "$page")/$target" ] || fail "$page links to $target, which is not installed"
done < <(cd "$work/root" && grep -oE '\]\([^)#:]*(#[^)]*)?\)' -r usr/share/doc/torvane --include='*.md')

info="$(dpkg-deb --info "$deb")"
grep -q "^ Package: torvane$" <<<"$info" || fail "package name:"$'\n'"$info"
grep -q "^ Version: $version$" <<<"$info" || fail "package version:"$'\n'"$info"
depends="$(sed -n 's/^ Depends: //p' <<<"$info")"
for library in libc6 libopenimageio libopenexr libpng libopencolorio; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q -- "-dev" <<<"$depends" && fail "Depends names a development package: $depends"
grep -q "^ Recommends: openimageio-tools$" <<<"$info" || fail "torvane-farm's tools are not recommended:"$'\n'"$info"

# The version, everywhere it shows.
shown="$("$work/root/usr/bin/torvane-render" --version)"
[ "$shown" = "torvane-render $version" ] || fail "--version says: $shown"
shown="$("$work/root/usr/bin/torvane-designer" --version)"
[ "$shown" = "torvane-designer $version" ] || fail "torvane-designer --version says: $shown"
for plist in "$work/root/usr/OFX/Plugins/Torvane.ofx.bundle/Contents/Info.plist" \
             "$work/plugins/Torvane.ofx.bundle/Contents/Info.plist"; do
    [ "$(plist_value "$plist" CFBundleVersion)" = "$version" ] || fail "CFBundleVersion in $plist"
    [ "$(plist_value "$plist" CFBundleIdentifier)" = "$identifier" ] || fail "CFBundleIdentifier in $plist"
    [ "$(plist_value "$plist" CFBundleExecutable)" = "Torvane.ofx" ] || fail "CFBundleExecutable in $plist"
done

# The packaged command finds the packaged bundle as installed (../OFX/Plugins)
# and renders the same pixels as the build; so does the archive's bundle.
frame=(--width 96 --height 54 --frame 0)
"$work/root/usr/bin/torvane-render" "${frame[@]}" --output "$work/packaged.exr" ||
    fail "the packaged torvane-render could not render with its bundle"
"$work/root/usr/bin/torvane-render" "${frame[@]}" --bundle "$work/plugins/Torvane.ofx.bundle" \
    --output "$work/archived.exr" || fail "the archive's bundle could not render"
"$build/torvane-render" "${frame[@]}" --bundle "$build/Torvane.ofx.bundle" --output "$work/built.exr"
# A source goes through the packaged reader, found from /usr/bin as ../lib/torvane.
over=(--source "$work/built.exr" --set "output=Composite over source")
"$work/root/usr/bin/torvane-render" "${frame[@]}" "${over[@]}" --output "$work/packaged-over.exr" ||
    fail "the packaged torvane-render could not read a source"
"$build/torvane-render" "${frame[@]}" "${over[@]}" --bundle "$build/Torvane.ofx.bundle" --output "$work/built-over.exr"
oiiotool "$work/built-over.exr" "$work/packaged-over.exr" --fail 0 --failpercent 0 --diff >"$work/diff.log" 2>&1 ||
    { cat "$work/diff.log" >&2; fail "the packaged torvane-render renders other pixels over a source than the build"; }
# The colour module and config are found relative to the installed command.
"$work/root/usr/bin/torvane-render" "${frame[@]}" --colorspace ACEScg --output "$work/packaged-acescg.exr" ||
    fail "the packaged torvane-render could not render in ACEScg with its colour config"
"$build/torvane-render" "${frame[@]}" --colorspace ACEScg --bundle "$build/Torvane.ofx.bundle" \
    --output "$work/built-acescg.exr"
oiiotool "$work/built-acescg.exr" "$work/packaged-acescg.exr" --fail 0 --failpercent 0 --diff >"$work/diff.log" 2>&1 ||
    { cat "$work/diff.log" >&2; fail "the packaged colour config converts otherwise than the build's"; }
for picture in packaged archived; do
    oiiotool "$work/built.exr" "$work/$picture.exr" --fail 0 --failpercent 0 --diff >"$work/diff.log" 2>&1 ||
        { cat "$work/diff.log" >&2; fail "the $picture bundle renders other pixels than the build"; }
done
# The packaged farm script runs the packaged torvane-render by default: its
# dry run checks the settings with it and plans the job with it.
"$work/root/usr/bin/torvane-farm" --frames 0-1 --width 32 --height 18 --output "$work/farm/f.####.exr" --dry-run \
    >"$work/farm.txt" 2>&1 || fail "torvane-farm --dry-run: $(cat "$work/farm.txt")"
grep -qF "# every task runs: $work/root/usr/bin/torvane-render " "$work/farm.txt" || fail "torvane-farm: $(cat "$work/farm.txt")"
grep -qF "$work/root/usr/bin/torvane-farm --check" "$work/farm.txt" || fail "the check job: $(cat "$work/farm.txt")"
"$work/root/usr/bin/torvane-farm" --help | grep -q "torvane-farm" || fail "torvane-farm --help"

echo "packages of $version: $(basename "$archive"), $(basename "$deb") (Depends: $depends)"
