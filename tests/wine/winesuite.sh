# Shared by the suites that run the Windows installer under Wine; sourced,
# never run. A suite calls suite_begin, then row once per check, then
# suite_end, which prints "N passed, N failed" and gives the exit status.
#
# Everything a suite touches lies in its own folder (WINE_SUITE_DIR, in the
# build folder): the home folder, the temporary folders and the Wine prefix,
# made afresh for each run of the suite, so that neither the machine's
# ~/.wine nor its desktop, menus or /tmp are written.
#
# The build hands over, in the environment:
#   WINE_SUITE_DIR         the suite's folder (emptied first)
#   INSTALLER_EXE          installer.exe
#   SEVENZIP_EXE           the Windows 7za.exe
#   LAUNCHER_EXE           the demo launcher, CloudGameVela.exe
#   EARLIER_LAUNCHER_EXE   the same launcher with an earlier version
#   EARLIER_VERSION        that version
#   LNKREAD_EXE            the shell-link reader
#   SOURCE_DIR             the source tree (demo/payload, tools/make-package)

set -uo pipefail

readonly uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\CloudGameVela'
readonly link_name='维拉云端.lnk'
demo_version=$(sed -n 's/^version=//p' "$SOURCE_DIR/demo/payload/version.txt")
readonly demo_version
passed=0
failed=0

# ---- the environment -------------------------------------------------------

# A Chinese Windows: Wine takes the system's locale (code page 936) from
# LANG, and its file names from the locale's character set, so the locale
# must exist; where the machine lacks it, it is compiled into the suite's
# folder.
use_chinese_locale() {
    unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
    if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
        mkdir -p "$work/locale"
        localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" >/dev/null 2>&1 || return 1
        export LOCPATH=$work/locale
    fi
    export LANG=zh_CN.UTF-8
}

redirect_home() {
    export HOME=$work/home TMPDIR=$work/tmp
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    export XDG_DESKTOP_DIR=$HOME/Desktop XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
    chmod 0700 "$XDG_RUNTIME_DIR"
}

# No Mono or Gecko to install, and no menu entries made for the links the
# installer writes into the prefix's Start menu.
use_own_prefix() {
    export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
    wine=$(command -v wine) && [ -n "$wineserver" ] || return 1
    "$wine" wineboot -i >/dev/null 2>&1 || return 1
    profile=$WINEPREFIX/drive_c/users/$(id -un)
    # Wine points the profile's Desktop, Documents and the like at the home
    # folder; a Windows profile holds its own folders.
    local entry
    for entry in "$profile"/*; do
        if [ -L "$entry" ]; then
            rm -f "$entry" && mkdir "$entry" || return 1
        fi
    done
    desktop=$profile/Desktop
    menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
    quick_launch="$profile/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"
    temp_dir=$profile/Temp
    # Every Windows profile has the Quick Launch folder; the installer only
    # fills it.
    mkdir -p "$desktop" "$menu" "$quick_launch" "$temp_dir"
}

suite_begin() {
    work=${WINE_SUITE_DIR:?the suite needs WINE_SUITE_DIR}
    # The folder is emptied: only ever one of the build's own.
    case "$work" in
        /?*/*) ;;
        *) echo "FAIL set-up: WINE_SUITE_DIR is no folder of a build: $work"; exit 1 ;;
    esac
    # A server left by an earlier run that was stopped holds the old prefix.
    export WINEPREFIX=$work/prefix
    wineserver=$(command -v wineserver)
    stop_wine
    rm -rf "$work"
    mkdir -p "$work/rows" "$work/packages" "$work/expected"
    redirect_home
    local started=$SECONDS
    if ! use_chinese_locale; then
        echo "FAIL set-up: the zh_CN.UTF-8 locale cannot be made (install the locales package)"
        suite_end
    fi
    if ! use_own_prefix; then
        echo "FAIL set-up: no Wine prefix in $WINEPREFIX (install wine)"
        suite_end
    fi
    trap stop_wine EXIT
    echo "prefix ready in $((SECONDS - started)) s: $WINEPREFIX"
}

suite_end() {
    stop_wine
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit
}

# Ends every process of the suite's prefix, and its server.
stop_wine() {
    if [ -n "${wineserver:-}" ] && [ -d "${WINEPREFIX:-/nonexistent}" ]; then
        "$wineserver" -k >/dev/null 2>&1
        "$wineserver" -w >/dev/null 2>&1
    fi
    return 0
}

# Waits until the prefix's processes have ended by themselves (a detached
# removal of a package folder, the services) and its server with them.
wait_for_wine() {
    timeout 60 "$wineserver" -w >/dev/null 2>&1 || stop_wine
}

# ---- rows ------------------------------------------------------------------

# row NAME FUNCTION [ARGUMENTS...]: runs the function in a subshell, whose
# fail ends it; prints "PASS NAME (N s)" or "FAIL NAME: why". What the row
# printed is kept in rows/NAME.out, the logs of its runs in rows/NAME.log.
# WINE_SUITE_ONLY, a pattern, runs only the rows whose names match it.
row() {
    local name=$1
    shift
    if [ -n "${WINE_SUITE_ONLY:-}" ] && ! grep -qE -- "$WINE_SUITE_ONLY" <<<"$name"; then
        return
    fi
    local started=$SECONDS
    local why=$work/rows/why
    local kept=$work/rows/${name//\//_}
    rm -f "$why"
    if ( why_file=$why; row_log=$kept.log; "$@" ) >"$kept.out" 2>&1; then
        echo "PASS $name ($((SECONDS - started)) s)"
        passed=$((passed + 1))
    else
        echo "FAIL $name: $(cat "$why" 2>/dev/null || echo "see $kept.out")"
        failed=$((failed + 1))
    fi
}

# Inside a row: says why the row failed and ends it.
fail() {
    printf '%s\n' "$*" >"$why_file"
    exit 1
}

# ---- paths and packages ----------------------------------------------------

# The Unix path of a path on drive C: of the prefix.
unix_path() {
    local windows=${1#[Cc]:}
    printf '%s\n' "$WINEPREFIX/drive_c${windows//\\//}"
}

# The Windows path of a Unix path, through drive Z:.
windows_path() {
    printf 'Z:%s\n' "${1//\//\\}"
}

# make_package NAME PAYLOAD LAUNCHER: a Windows package in the suite's
# folder, made by the packaging tool; its folder's path is printed.
make_package() {
    local folder=$work/packages/$1
    INSTALLER_BIN=$INSTALLER_EXE SEVENZIP_BIN=$SEVENZIP_EXE LAUNCHER_BIN=$3 \
        "$SOURCE_DIR/tools/make-package" "$2" "$folder" >/dev/null 2>"$work/packages/$1.err" || return 1
    printf '%s\n' "$folder"
}

# expect_tree NAME PAYLOAD LAUNCHER: what an installation of that package
# leaves, made in the suite's folder: the payload's visible files, the
# launcher in place of its own; its path is printed.
expect_tree() {
    local tree=$work/expected/$1
    rm -rf "$tree" && mkdir -p "$tree" || return 1
    (cd "$2" && find . -mindepth 1 -name '.*' -prune -o -type f -print0 | xargs -0r cp --parents -t "$tree") || return 1
    cp "$3" "$tree/CloudGameVela.exe" && printf '%s\n' "$tree"
}

# A payload of COUNT files whose contents name VERSION, with the launcher
# and an uninstaller: big enough for a swap that can be caught half-way.
write_bulky_payload() {
    local folder=$1 version=$2 count=$3 i
    mkdir -p "$folder/many" || return 1
    for ((i = 0; i < count; ++i)); do
        printf '%s %d\n' "$version" "$i" >"$folder/many/file$i.dat"
    done
    printf 'version=%s\n' "$version" >"$folder/version.txt"
    printf 'uninstaller %s\n' "$version" >"$folder/uninstaller.exe"
    : >"$folder/CloudGameVela.exe"
}

# ---- running the installer -------------------------------------------------

# run_installer PACKAGE ARGUMENTS...: runs a copy of the package's installer
# under Wine (a successful run removes the folder it was started from);
# sets exit_code (255 for -1) and keeps the run's log as $work/last.log.
run_installer() {
    local copy
    copy=$(fresh_package_copy "$1") || return 1
    shift
    rm -f "$temp_dir/CloudGameVelaInstaller.log"
    timeout -k 10 300 "$wine" "$copy/installer.exe" "$@" >"$work/last.out" 2>&1
    exit_code=$?
    keep_log
}

# The run's log as $work/last.log, and after the row's earlier ones.
keep_log() {
    cp "$temp_dir/CloudGameVelaInstaller.log" "$work/last.log" 2>/dev/null || : >"$work/last.log"
    cat "$work/last.log" >>"${row_log:-/dev/null}"
}

fresh_package_copy() {
    local copy
    copy=$(mktemp -d "$WINEPREFIX/drive_c/package-XXXXXX") && cp -a "$1/." "$copy/" && printf '%s\n' "$copy"
}

# install_or_fail PACKAGE FOLDER [OPTIONS...]: a silent installation into
# the folder (made if missing); ends the row when it fails.
install_or_fail() {
    local package=$1 destination=$2
    shift 2
    mkdir -p "$(unix_path "$destination")" || fail "cannot make $destination"
    run_installer "$package" -u -d "$destination" "$@" || fail "cannot copy the package"
    [ "$exit_code" -eq 0 ] || fail "the installation into $destination ended $exit_code: $(failure_line)" \
        "$(tail -n 2 "$work/last.out" | tr '\n' ' ')"
}

# The 7za.exe processes of this suite's prefix (other prefixes may run their
# own at the same time).
archivers_of_prefix() {
    local pid
    for pid in $(pgrep -f '7za\.exe'); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
}

# The log's line of the failure, empty when there is none.
failure_line() {
    grep -a 'installation failed' "$work/last.log" | tr -d '\r' | tail -n 1
}

# ---- what an installation leaves --------------------------------------------

# check_tree EXPECTED DESTINATION: the destination holds exactly the
# expected files, byte for byte, and nothing else (no record, nothing
# staged or parked).
check_tree() {
    local differences
    differences=$(LC_ALL=C diff -r --no-dereference "$1" "$2" 2>&1) \
        || fail "the destination differs from the payload: $(head -n 5 <<<"$differences" | tr '\n' ';')"
}

# The uninstall entry's values as NAME=VALUE lines, as the registry holds
# them: strings unquoted, numbers in decimal. Read through reg export: reg
# query writes into a pipe in the system's code page, and under Wine shows
# characters outside it (and with LANG=C all Chinese ones) as "?".
uninstall_values() {
    local export=$work/uninstall.reg
    rm -f "$export"
    if ! "$wine" reg export "$uninstall_key" "$(windows_path "$export")" /y >"$work/reg.out" 2>&1; then
        echo "reg export: $(iconv -f GB18030 -t UTF-8 "$work/reg.out" | tr -d '\r')" >&2
        return 1
    fi
    iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r' | sed -n 's/^"\([^"]*\)"=\(.*\)$/\1=\2/p' | decode_reg_values
}

decode_reg_values() {
    local name value
    while IFS='=' read -r name value; do
        case "$value" in
            dword:*) value=$((16#${value#dword:})) ;;
            \"*\") value=${value:1:-1}; value=${value//\\\"/\"}; value=${value//\\\\/\\} ;;
        esac
        printf '%s=%s\n' "$name" "$value"
    done
}

# The value NAME of the lines that uninstall_values printed.
value_of() {
    sed -n "s/^$1=//p" <<<"$2"
}

remove_uninstall_entry() {
    "$wine" reg delete "$uninstall_key" /f >/dev/null 2>&1
    return 0
}

# What the shell reads from a link: target=, folder= and arguments= lines.
read_link() {
    "$wine" "$LNKREAD_EXE" "$(windows_path "$1")" 2>&1 | tr -d '\r'
}

remove_links() {
    rm -f "$desktop/$link_name" "$menu/$link_name" "$quick_launch/$link_name"
}

# The installed size as the installer registers it: KiB, rounded down.
installed_kib() {
    local bytes
    bytes=$(find "$1" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum + 0 }')
    echo $((bytes >> 10 > 0 ? bytes >> 10 : 92160))
}
