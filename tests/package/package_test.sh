#!/bin/bash
# The game's Debian package, made with CPack from this build tree and looked
# at from outside, one step per CTest test:
#
#   build      make the package and unpack a copy of it (the others' fixture)
#   contents   what dpkg-deb -c and -f show: the files and nothing else,
#              their places, no maintainer scripts, the fields, dependencies
#              Debian 12 meets; the changelog, the metainfo and the copyright
#              file agree with the package and the source tree
#   lintian    Debian's lintian finds no error, and no warning but the ones
#              named in allowed_lintian_warnings below, with why
#   manuals    both manual pages render without a warning at 80 columns
#   appstream  appstreamcli validates the metainfo, which names the menu entry
#   install    install and remove it in a throwaway dpkg root: nothing of it
#              is left behind, and a player's records stay where they are
#   desktop    the menu entry is valid and names the launcher by its
#              absolute path, and the icon
#   launcher   the packaged launcher, with a stand-in for the game: the data
#              directory is made and the game starts in it, never from it
#   icons      the packaged icons show the game's look and are what
#              tools/make_icon.py draws
#
# Nothing is installed on this machine.
#
# Usage: package_test.sh STEP CPACK BUILD_DIR SOURCE_DIR WORK_DIR VERSION REPLAY APP_ID
#   VERSION is the package's: upstream version and Debian revision;
#   REPLAY is 1 when the replay tool is built (it must then be packaged too);
#   APP_ID is the menu entry's and the metainfo's name.
set -u

step=$1
cpack=$2
build=$3
source=$4
work=$5
version=$6
replay=$7
app_id=$8

arch=$(dpkg --print-architecture)
deb="$work/out/loopchase_${version}_${arch}.deb"
tree="$work/tree"
icon_sizes=(32 48 64 128 256)
entry_path=usr/share/applications/$app_id.desktop
metainfo_path=usr/share/metainfo/$app_id.metainfo.xml
doc=usr/share/doc/loopchase
# The warnings lintian may still give, and why:
# - initial-upload-closes-no-bugs: a first upload to Debian closes its
#   "intent to package" bug; none has been filed for loopchase, and a bug
#   number cannot be made up.
allowed_lintian_warnings=(initial-upload-closes-no-bugs)
failures=0

pass() { echo "ok   $*"; }
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    exit 0
}
need_package() {
    if [ ! -f "$deb" ]; then
        echo "FAIL no package at $deb (the build step makes it)"
        exit 1
    fi
}

source "$(dirname "${BASH_SOURCE[0]}")/package_metadata_steps.sh"

step_build() {
    rm -rf "$work"
    mkdir -p "$work/out"
    if ! (cd "$build" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") \
            >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        fail "CPack makes the package"
        finish
    fi
    check "the package is named loopchase_${version}_${arch}.deb" test -f "$deb"
    check "dpkg-deb unpacks it" dpkg-deb -x "$deb" "$tree"
}

# Fields of the package's control file and whether Debian's versions of the
# libraries on this machine meet every dependency.
depends_met() {
    local depends=$1 term alternative name relation bound installed met
    local version_bound='\(([<>=]+)([^)]+)\)$'
    local IFS=','
    for term in $depends; do
        met=0
        IFS='|'
        for alternative in $term; do
            alternative=$(echo "$alternative" | tr -d ' ')
            name=${alternative%%(*}
            installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || continue
            if [[ "$alternative" =~ $version_bound ]]; then
                relation=${BASH_REMATCH[1]}
                bound=${BASH_REMATCH[2]}
                case "$relation" in
                    '<<') relation=lt ;; '<=') relation=le ;; '=') relation=eq ;;
                    '>=') relation=ge ;; '>>') relation=gt ;;
                esac
                dpkg --compare-versions "$installed" "$relation" "$bound" && met=1
            else
                met=1
            fi
        done
        IFS=','
        if [ "$met" -ne 1 ]; then
            echo "     not met on this machine: $term"
            return 1
        fi
    done
    return 0
}

step_contents() {
    need_package
    local listing paths field expected file
    listing=$(dpkg-deb -c "$deb")
    paths=$(echo "$listing" | awk '{print $6}')

    expected=(./usr/games/loopchase ./usr/games/loopchase-launch "./$entry_path" "./$metainfo_path"
              ./usr/share/man/man6/loopchase.6.gz ./usr/share/man/man6/loopchase-launch.6.gz
              "./$doc/changelog.Debian.gz" "./$doc/copyright" ./usr/share/lintian/overrides/loopchase)
    for size in "${icon_sizes[@]}"; do
        expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/loopchase.png")
    done
    local games=(./usr/games/loopchase ./usr/games/loopchase-launch)
    if [ "$replay" = 1 ]; then
        expected+=(./usr/bin/loopchase-replay ./usr/share/man/man1/loopchase-replay.1.gz)
        games+=(./usr/bin/loopchase-replay)
    fi
    for file in "${expected[@]}"; do
        check "the package holds $file" grep -qxF -- "$file" <<<"$paths"
    done
    local extra
    extra=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | grep -vxF -f <(printf '%s\n' "${expected[@]}"))
    check "and no other file" test -z "$extra"
    [ -n "$extra" ] && echo "     other files: $extra"
    check "loopchase-launch(6) is a link to loopchase(6)" \
        test "$(readlink "$tree/usr/share/man/man6/loopchase-launch.6.gz")" = loopchase.6.gz
    check "the manual pages and the changelog are compressed by gzip -9n (no name, no time)" \
        compressed_alike "$tree/usr/share/man/man6/loopchase.6.gz" "$source/docs/loopchase.6" \
                         "$tree/$doc/changelog.Debian.gz" "$source/docs/changelog"
    for file in "${games[@]}"; do
        check "$file is executable by everyone" \
            grep -qE "^-rwxr-xr-x root/root .* ${file//./\\.}\$" <<<"$listing"
    done
    check "every entry is owned by root" \
        test -z "$(echo "$listing" | awk '$2 != "root/root"')"
    check "everything lies under /usr, nothing under /usr/local" \
        test -z "$(grep -vE '^\./(usr/.*)?$' <<<"$paths"; grep -E '^\./usr/local(/|$)' <<<"$paths")"
    check "no data directory of a player is in the package" \
        test -z "$(grep -E '(^|/)(home|root|\.local|etc/skel)(/|$)' <<<"$paths")"
    check "no maintainer scripts and no configuration files" \
        test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm|conffiles|triggers')"
    check "the game in the package is an ELF program linked with SDL2" \
        bash -c 'readelf -d "$1" | grep -q "NEEDED.*\[libSDL2-2\.0\.so\.0\]"' _ "$tree/usr/games/loopchase"

    field() { dpkg-deb -f "$deb" "$1"; }
    check "Package is loopchase" test "$(field Package)" = loopchase
    check "Version is $version" test "$(field Version)" = "$version"
    check "Architecture is $arch" test "$(field Architecture)" = "$arch"
    check "Section is games" test "$(field Section)" = games
    check "Maintainer is a name and an address" \
        grep -qE '^[^<>]*[^ <>] <[^<>@ ]+@[^<> ]+>$' <<<"$(field Maintainer)"
    check "Description has a summary and a longer text" \
        test "$(field Description | wc -l)" -ge 2 -a -n "$(field Description | head -n 1)"
    local depends
    depends=$(field Depends)
    echo "     Depends: $depends"
    check "Depends names libsdl2-2.0-0 with a lowest version" \
        grep -qE '(^|, )libsdl2-2\.0-0 \(>= [0-9][^)]*\)(,|$)' <<<"$depends"
    check "Depends names the C and C++ run-time libraries" \
        bash -c 'grep -qE "(^|, )libc6 " <<<"$1" && grep -qE "(^|, )libstdc\+\+6" <<<"$1"' _ "$depends"
    check "this Debian's versions meet every dependency" depends_met "$depends"
    check_history
    check_copyright
}

step_install() {
    need_package
    local root="$work/root" admin records status left
    admin="$root/var/lib/dpkg"
    rm -rf "$root"
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
    : >"$admin/status"
    # A player's records from an earlier game, which nothing may touch.
    records="$root/home/player/.local/share/loopchase"
    mkdir -p "$records"
    printf 'seven' >"$records/high.dat"

    # The libraries are not in this empty root, so their absence is allowed.
    in_root() {
        if ! dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@" \
                >"$work/dpkg.log" 2>&1; then
            cat "$work/dpkg.log"
            return 1
        fi
    }
    check "dpkg installs the package into the throwaway root" in_root --install "$deb"
    status=$(dpkg-query --admindir="$admin" -W -f='${Status}' loopchase 2>/dev/null)
    check "it is then installed (status: $status)" test "$status" = "install ok installed"
    check "the game, the launcher, the menu entry and the icons are in place" \
        test -x "$root/usr/games/loopchase" -a -x "$root/usr/games/loopchase-launch" \
             -a -f "$root/$entry_path" \
             -a -f "$root/usr/share/icons/hicolor/48x48/apps/loopchase.png"
    check "the package owns no data directory" \
        bash -c '! dpkg-query --admindir="$1" -S "$2" "$3" >/dev/null 2>&1' _ \
             "$admin" /home/player/.local/share/loopchase /home/player/.local/share
    check "dpkg removes the package" in_root --remove loopchase
    status=$(dpkg-query --admindir="$admin" -W -f='${Status}' loopchase 2>/dev/null)
    check "it is then gone, configuration included (status: ${status:-none})" \
        bash -c 'test -z "$1" || test "$1" = "unknown ok not-installed" || test "$1" = "deinstall ok not-installed"' _ "$status"
    left=$(cd "$root" && find . -path ./var -prune -o -path ./home -prune -o -print | grep -vx '\.')
    check "no file or directory of the package is left behind" test -z "$left"
    [ -n "$left" ] && echo "     left: $left"
    check "the player's records are untouched" \
        test "$(cat "$records/high.dat" 2>/dev/null)" = seven
}

step_desktop() {
    need_package
    local entry="$tree/$entry_path" output value
    output=$(desktop-file-validate "$entry" 2>&1)
    check "desktop-file-validate accepts the menu entry without a remark" \
        test $? -eq 0 -a -z "$output"
    [ -n "$output" ] && echo "$output"
    value() { sed -n "s/^$1=//p" "$entry"; }
    check "it is an application entry of the Game category" \
        bash -c '[ "$1" = Application ] && [[ ";$2" == *";Game;"* ]]' _ "$(value Type)" "$(value Categories)"
    check "it starts the launcher by its path (Exec=$(value Exec)), which the package has beside the game" \
        bash -c '[ "$1" = /usr/games/loopchase-launch ] && [ -x "$2/usr/games/loopchase-launch" ]' _ \
             "$(value Exec)" "$tree"
    check "TryExec names the launcher too" test "$(value TryExec)" = /usr/games/loopchase-launch
    check "it runs without a terminal" test "$(value Terminal)" = false
    check "its icon is the packaged one, by theme name" \
        bash -c '[ "$1" = loopchase ] && [ -f "$2/usr/share/icons/hicolor/48x48/apps/loopchase.png" ]' _ \
             "$(value Icon)" "$tree"
}

# The launcher, taken from the package, beside a stand-in game that writes
# down where it was started, as which process and with which arguments.
step_launcher() {
    need_package
    local place="$work/launcher" bin report other
    rm -rf "$place"
    bin="$place/usr games/bin"
    report="$place/report"
    mkdir -p "$bin"
    cp "$tree/usr/games/loopchase-launch" "$bin/"
    cat >"$bin/loopchase" <<'EOF'
#!/bin/sh
{ echo "game"; pwd -P; echo "$$"; echo "$#:$*"; } >"$LAUNCHER_TEST_REPORT"
exit 7
EOF
    chmod +x "$bin/loopchase"
    # A program of the same name where the launcher must never look for it.
    planted='#!/bin/sh
echo planted >"$LAUNCHER_TEST_REPORT"
exit 9'

    # launch DIRECTORY [ENV...] -- COMMAND...: run the launcher from DIRECTORY
    # in an environment of only the variables given; sets status and lines.
    launch() {
        local from=$1
        shift
        local vars=()
        while [ "$1" != -- ]; do vars+=("$1"); shift; done
        shift
        rm -f "$report"
        (cd "$from" && exec env -i PATH=/usr/bin:/bin LAUNCHER_TEST_REPORT="$report" "${vars[@]}" \
            sh -c 'echo $$ >"$LAUNCHER_TEST_REPORT.pid"; exec "$@"' sh "$@") >/dev/null 2>"$place/stderr"
        status=$?
        lines=()
        [ -f "$report" ] && mapfile -t lines <"$report"
    }
    started_in() {  # started_in DIRECTORY: the stand-in ran there as the launcher's process
        [ "$status" -eq 7 ] && [ "${lines[0]:-}" = game ] &&
            [ "${lines[1]:-}" = "$(cd "$1" && pwd -P)" ] &&
            [ "${lines[2]:-}" = "$(cat "$report.pid")" ]
    }

    local home="$place/home of 'a' player * \$(touch pwned)"
    local data="$place/data home; with \"quotes\" & [brackets]"
    mkdir -p "$home"
    other="$place/elsewhere"
    mkdir -p "$other"

    launch "$other" HOME="$home" XDG_DATA_HOME="$data" -- "$bin/loopchase-launch" one "two words"
    check "with XDG_DATA_HOME set, the game starts in \$XDG_DATA_HOME/loopchase, made for it" \
        started_in "$data/loopchase"
    check "the game gets the launcher's arguments as they were" test "${lines[3]:-}" = "2:one two words"
    check "the exit status of the game is the launcher's" test "$status" -eq 7
    check "the new data directory is private to the player" \
        test "$(stat -c %a "$data/loopchase" 2>/dev/null)" = 700
    check "nothing was made in the shell's directory or the home directory" \
        test -z "$(ls -A "$other")" -a -z "$(ls -A "$home")"
    check "no word of a path was run as a command" test ! -e "$other/pwned" -a ! -e "$place/pwned"

    launch "$other" HOME="$home" -- "$bin/loopchase-launch"
    check "without XDG_DATA_HOME, the game starts in ~/.local/share/loopchase, made for it" \
        started_in "$home/.local/share/loopchase"
    check "it gets no arguments when the launcher gets none" test "${lines[3]:-}" = "0:"

    rm -rf "$home/.local"
    launch "$other" HOME="$home" XDG_DATA_HOME= -- "$bin/loopchase-launch"
    check "an empty XDG_DATA_HOME counts as unset" started_in "$home/.local/share/loopchase"

    rm -rf "$home/.local"
    launch "$other" HOME="$home" XDG_DATA_HOME=relative/data -- "$bin/loopchase-launch"
    check "a relative XDG_DATA_HOME is ignored" started_in "$home/.local/share/loopchase"
    check "and nothing is made below the shell's directory" test ! -e "$other/relative"

    # Earlier records stay; a program called loopchase in the data directory
    # or in the shell's directory is never started, however the launcher is
    # called: by its path, through PATH, as ./loopchase-launch, or through a
    # symbolic link in another folder.
    printf 'records' >"$data/loopchase/high.dat"
    printf '%s\n' "$planted" >"$data/loopchase/loopchase"
    printf '%s\n' "$planted" >"$other/loopchase"
    chmod +x "$data/loopchase/loopchase" "$other/loopchase"
    ln -s "$bin/loopchase-launch" "$other/start-loopchase"
    launch "$other" HOME="$home" XDG_DATA_HOME="$data" -- "$bin/loopchase-launch"
    check "by its path: the packaged game starts, in the existing directory" started_in "$data/loopchase"
    launch "$other" HOME="$home" XDG_DATA_HOME="$data" PATH="$bin:/usr/bin:/bin" -- loopchase-launch
    check "through PATH: the game beside the launcher starts" started_in "$data/loopchase"
    launch "$bin" HOME="$home" XDG_DATA_HOME="$data" -- ./loopchase-launch
    check "as ./loopchase-launch: the game beside the launcher starts" started_in "$data/loopchase"
    launch "$other" HOME="$home" XDG_DATA_HOME="$data" -- ./start-loopchase
    check "through a symbolic link: the game beside the real launcher starts" \
        started_in "$data/loopchase"
    check "the records already there are untouched" \
        test "$(cat "$data/loopchase/high.dat")" = records

    launch "$other" -- "$bin/loopchase-launch"
    check "with neither HOME nor XDG_DATA_HOME it fails and starts nothing" \
        test "$status" -ne 0 -a "$status" -ne 7 -a ! -f "$report"
    check "and says why" grep -q HOME "$place/stderr"

    local blocked="$place/blocked"
    mkdir -p "$blocked"
    : >"$blocked/loopchase"
    launch "$other" HOME="$home" XDG_DATA_HOME="$blocked" -- "$bin/loopchase-launch"
    check "when the data directory cannot be made it fails and starts nothing" \
        test "$status" -ne 0 -a "$status" -ne 7 -a ! -f "$report"
}

step_icons() {
    need_package
    local fresh="$work/icons-fresh" size
    check "the packaged icons show the game's look" \
        python3 "$source/tests/package/check_icons.py" "$tree/usr/share/icons/hicolor" "${icon_sizes[@]}"
    rm -rf "$fresh"
    check "tools/make_icon.py runs" python3 "$source/tools/make_icon.py" "$fresh"
    for size in "${icon_sizes[@]}"; do
        check "the ${size}x${size} icon is what tools/make_icon.py draws" \
            cmp -s "$fresh/${size}x${size}/loopchase.png" \
                   "$tree/usr/share/icons/hicolor/${size}x${size}/apps/loopchase.png"
    done
}

case "$step" in
    build | contents | lintian | manuals | appstream | install | desktop | launcher | icons) "step_$step" ;;
    *) echo "package_test.sh: unknown step $step" >&2; exit 2 ;;
esac
finish
