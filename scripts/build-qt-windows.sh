#!/usr/bin/env bash
# Builds a static, release Qt 6 (Core, Gui, Widgets, Test) for 64-bit
# Windows from Debian's own qtbase source, with MinGW-w64 and the machine's
# Qt 6 host tools, and caches it outside the repository. Prints the
# install prefix. Skips everything when the cache is complete.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/kesto-orvelle
# The Windows Qt is exactly the source version of the machine's own Qt host
# tools, which generate its code (a binary-only rebuild, +bN, has no source
# of its own). The cache is kept per version and per recipe:
# raise the recipe number whenever the configuration below changes.
recipe=4
host_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || true)
prefix=$cache/qt6-windows-static-${host_version:-unknown}-r$recipe
if [ -n "$host_version" ] && [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
need=()
for package in g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools dpkg-dev cmake ninja-build; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends "${need[@]}" >&2
fi
host_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
prefix=$cache/qt6-windows-static-$host_version-r$recipe
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# The source comes from the same Debian archive the machine installs from,
# through a private apt configuration: a source-only update in the
# machine's own configuration would replace its package lists.
work=$cache/qtbase-build
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
archive=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
    awk -v suite="$codename" '$2 == suite { print $1; exit }')
if [ -z "$archive" ]; then
    "${as_root[@]}" apt-get update -qq
    archive=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
        awk -v suite="$codename" '$2 == suite { print $1; exit }')
fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $codename main" \
    >"$apt_dir/sources.list.d/source.list"
apt_private=(-o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d")

# Unpacked as qt6-base-UPSTREAM; the Debian revision is in the .dsc beside it.
upstream=${host_version#*:}
upstream=${upstream%-*}
src=$work/qt6-base-$upstream
if [ ! -f "$work/qt6-base_${host_version#*:}.dsc" ] || [ ! -d "$src" ]; then
    rm -rf "$src"
    apt-get "${apt_private[@]}" update -qq >&2
    (cd "$work" && apt-get "${apt_private[@]}" source -qq "qt6-base=$host_version" >&2)
fi
[ -d "$src" ] || { echo "build-qt-windows: no source of qt6-base $host_version" >&2; exit 1; }
echo "Building Qt $host_version for Windows from $src (this takes a while once)" >&2

build=$work/build-$host_version-r$recipe
# Every function and object in a section of its own, so that the program's
# link drops what it does not use; code optimised for size; and the parts
# of Qt the program never uses (other widgets and dialogs, PDF, Markdown
# and ODF text) left out, so that the one .exe stays small. FreeType stays:
# the offscreen platform plugin, which the tests run on, needs it.
cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" \
    -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_opengl=OFF \
    -DINPUT_opengl=no \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_sql_sqlite=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_optimize_size=ON \
    -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF \
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    -DFEATURE_movie=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF \
    -DFEATURE_graphicsview=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF \
    -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_mdiarea=OFF -DFEATURE_wizard=OFF \
    -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_filedialog=OFF \
    -DFEATURE_fontcombobox=OFF -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF \
    -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF -DFEATURE_syntaxhighlighter=OFF \
    -DFEATURE_dockwidget=OFF -DFEATURE_toolbox=OFF -DFEATURE_keysequenceedit=OFF \
    -DFEATURE_columnview=OFF -DFEATURE_splashscreen=OFF >&2
cmake --build "$build" >&2
cmake --install "$build" >&2
touch "$prefix/.complete"
echo "$prefix"
