#!/usr/bin/env bash
# The Debian package: made with cpack from the built tree, then read back.
#   package-test.sh BUILD_DIR VERSION
# Checks the control data (name, version, computed dependencies and the MP3
# encoder), the installed layout, that lintian finds no error, and that the
# desktop entry and the software centre's description pass their validators.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package-test: $*" >&2; exit 1; }

# The package's own configuration, with one change: the built tree is
# installed as it stands instead of through the build's "preinstall" target,
# which would rebuild the whole tree (and the fuzz tree beside it) while
# other tests run. The staging install is the one cpack makes: DESTDIR is
# the staging folder, the prefix the package's.
cat >"$work/stage.cmake" <<STAGE
set(CMAKE_INSTALL_PREFIX "\${CPACK_PACKAGING_INSTALL_PREFIX}")
if(CPACK_STRIP_FILES)
  set(CMAKE_INSTALL_DO_STRIP 1)
endif()
include("$build/cmake_install.cmake")
STAGE
cat >"$work/config.cmake" <<CONFIG
include("$build/CPackConfig.cmake")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALL_SCRIPTS "$work/stage.cmake")
CONFIG
cpack --config "$work/config.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$work/out/lorimel_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb (made: $(ls "$work/out"))"

info=$(dpkg-deb --info "$deb")
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = lorimel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
# Each relation's package names, one a line.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g')
for dep in libmp3lame0 libc6 libqt6widgets6 libstdc++6 libsamplerate0 libtag1v5; do
  grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done

contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for path in ./usr/bin/lorimel ./usr/lib/lorimel/libSolcaro.so ./usr/lib/lorimel/lorimel-encodercheck \
    ./usr/lib/lorimel/libLorimelTags.so ./usr/lib/lorimel/libLorimelVideo.so \
    ./usr/lib/lorimel/libLorimelDownload.so ./usr/lib/lorimel/libLorimelSound.so \
    ./usr/lib/lorimel/Players/ \
    ./usr/share/lorimel/Langs/English.lng ./usr/share/lorimel/Colors/Classico.clr \
    ./usr/share/lorimel/CurrentColor.clr ./usr/share/lorimel/Demo/Demo.m3u \
    ./usr/share/lorimel/Demo/01-Alba-sul-lago.mp3 \
    ./usr/share/applications/lorimel.desktop \
    ./usr/share/icons/hicolor/scalable/apps/lorimel.svg \
    ./usr/share/icons/hicolor/16x16/apps/lorimel.png \
    ./usr/share/icons/hicolor/256x256/apps/lorimel.png \
    ./usr/share/metainfo/lorimel.metainfo.xml ./usr/share/man/man1/lorimel.1.gz \
    ./usr/share/doc/lorimel/copyright ./usr/share/doc/lorimel/changelog.gz; do
  grep -qE " $path( |$)" <<<"$contents" || fail "the package lacks $path"
done
# Nothing of the build tree or the tests travels.
if grep -E "/(tests|fakeripper|Config)/|\.a$" <<<"$contents"; then
  fail "the package holds files that are not the program's"
fi

dpkg-deb --extract "$deb" "$work/root"
# The demo playlist names the installed files.
grep -q "^/usr/share/lorimel/Demo/01-Alba-sul-lago.mp3" "$work/root/usr/share/lorimel/Demo/Demo.m3u" ||
  fail "the demo playlist does not name the installed files"
desktop-file-validate "$work/root/usr/share/applications/lorimel.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/lorimel.metainfo.xml"
# Warnings are shown; an error fails the test.
lintian --no-cfg --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
echo "package-test: $deb is sound"
