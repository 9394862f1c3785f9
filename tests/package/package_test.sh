#!/usr/bin/env bash
# Makes both packages of this build with cpack, then checks them as a user
# would meet them: the archive holds the bundle alone; the Debian package,
# unpacked with dpkg-deb, holds the bundle in /usr/OFX/Plugins and
# torvane-render in /usr/bin, declares its runtime dependencies, and its
# torvane-render renders with its own bundle the same pixels as the build.
# Every version shown equals the project's.
#   package_test.sh CPACK BUILD_DIR VERSION IDENTIFIER
set -euo pipefail
cpack="$1" build="$2" version="$3" identifier="$4"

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

# The Debian package: the bundle in the OpenFX folder, the commands in /usr/bin.
dpkg-deb -x "$deb" "$work/root"
expected="$(sed 's|^|usr/OFX/Plugins/|' <<<"$bundle_files")"$'\n'"usr/bin/torvane-render"$'\n'"usr/bin/torvane-designer"
unpacked="$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)"
[ "$unpacked" = "$(sort <<<"$expected")" ] || fail "Debian package holds:"$'\n'"$unpacked"
[ -x "$work/root/usr/bin/torvane-render" ] || fail "torvane-render is not executable"
[ -x "$work/root/usr/bin/torvane-designer" ] || fail "torvane-designer is not executable"

info="$(dpkg-deb --info "$deb")"
grep -q "^ Package: torvane$" <<<"$info" || fail "package name:"$'\n'"$info"
grep -q "^ Version: $version$" <<<"$info" || fail "package version:"$'\n'"$info"
depends="$(sed -n 's/^ Depends: //p' <<<"$info")"
for library in libc6 libopenimageio; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q -- "-dev" <<<"$depends" && fail "Depends names a development package: $depends"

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
for picture in packaged archived; do
    oiiotool "$work/built.exr" "$work/$picture.exr" --fail 0 --failpercent 0 --diff >"$work/diff.log" 2>&1 ||
        { cat "$work/diff.log" >&2; fail "the $picture bundle renders other pixels than the build"; }
done
echo "packages of $version: $(basename "$archive"), $(basename "$deb") (Depends: $depends)"
