#!/usr/bin/env bash
# Lays out the player's folder of the Windows build: Quillmoor.exe, the Qt DLLs and the plugins it
# needs, Qt's German translation, the mingw runtime (all stripped) and the README; then checks
# that every DLL any of them imports is in the folder or is a DLL that Windows itself has.
# usage: deploy.sh BUILD_DIR OUT_DIR QT_DIR WINEPREFIX VERSION
set -euo pipefail
build=$1 out=$2 qt=$3 prefix=$4 version=$5
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")

rm -rf "$out"
mkdir -p "$out/platforms" "$out/imageformats" "$out/styles" "$out/translations"
cp "$build/Quillmoor.exe" "$out/"
for m in Core Gui Widgets Concurrent; do cp "$qt/bin/Qt6$m.dll" "$out/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$out/platforms/"
# The background picture is a JPEG; the icon is a PNG, which Qt reads without a plugin.
cp "$qt/plugins/imageformats/qjpeg.dll" "$out/imageformats/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
   /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$out/"
# Qt's own texts (dialog buttons, context menus of text fields) in German. The program looks in
# the folder "translations" beside the executable; qt.conf points Qt's own translation path
# there as well.
cp /usr/share/qt6/translations/qtbase_de.qm "$out/translations/"
printf '[Paths]\r\nPrefix = .\r\n' > "$out/qt.conf"
find "$out" \( -name '*.dll' -o -name '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The players' README: UTF-8 with a byte-order mark and CR LF, so that every Notepad shows the
# umlauts and the line breaks.
{
    printf '\xef\xbb\xbf'
    sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/packaging/windows/README.txt"
} > "$out/README.txt"

# Every imported DLL must lie in the folder or be one of the system's own (API set names such as
# api-ms-win-core-synch-l1-2-0.dll are resolved by the Windows loader itself).
system32="$prefix/drive_c/windows/system32"
missing=0
while read -r dll; do
    case "${dll,,}" in api-ms-win-*|ext-ms-win-*) continue ;; esac
    if [ -z "$(find "$out" -maxdepth 1 -iname "$dll" -print -quit)" ] &&
       [ -z "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
        echo "deploy: $dll is imported but neither shipped nor a system DLL" >&2
        missing=1
    fi
done < <(find "$out" \( -name '*.dll' -o -name '*.exe' \) -exec x86_64-w64-mingw32-objdump -p {} + |
         sed -n 's/^\s*DLL Name: //p' | sort -u)
exit "$missing"
