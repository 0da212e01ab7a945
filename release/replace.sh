# shellcheck shell=bash # sourced
# Putting a release in its folder, for scripts/release.sh; sourced after
# scripts/lib/common.sh.
#
# A release replaces only a release: a folder DIR may be replaced only if it
# is a real folder (not a symlink, not a mount point), owned by this user,
# and holds nothing but a release's files (archive.sh). Anything else stops
# it with one line that names DIR and the first entry that is not a
# release's, before anything is changed. A DIR that does not exist is made.
# Nothing is made in a folder that another user could change (scripts/lib/common.sh's
# need_safe_folder): DIR's folder, and every one above it, must be safe.
#
# The new release is made whole in a working folder beside DIR, on the same
# file system: .NAME.pelno-release.XXXXXX (made by mktemp, mode 0700), in
# it "new". Two renames put it in place: DIR into the working folder as
# "old", then "new" to DIR. So at every instant one of the two is whole, at
# DIR or in the working folder; an interrupted release (Ctrl+C, SIGTERM)
# moves the earlier one back at once, and after SIGKILL the next release
# does, before anything else.
#
#   release_target PATH    sets target, the absolute PATH with its folder
#                          checked and resolved, never following its last
#                          name
#   refuse_unless_release  dies unless target is absent or a release
#   begin_release          puts right what an interrupted release left
#                          beside target (waiting for one that still runs),
#                          then makes the working folder, locked while this
#                          command runs: sets swap; the release goes into
#                          $swap/new
#   finish_release         replaces target with $swap/new, saying what it
#                          replaces
#   end_release            on every way out: the earlier release back at
#                          target if it is in the working folder, which goes
source "$(dirname "${BASH_SOURCE[0]}")/archive.sh"
swap=

release_target() { # PATH
    local path=$1
    # "DIR/" and "DIR/." name DIR itself; "DIR/.." its folder.
    while :; do
        case $path in
            /) break ;;
            */) path=${path%/} ;;
            */.) path=${path%.} ;;
            *) break ;;
        esac
    done
    # Its folder's links are followed where the one check of a path
    # (need_safe_folder) allows them: this user's or root's.
    need_safe_folder "$(dirname -- "$path")" "write in $path"
    case $path in
        /) target=/ ;;
        */..|..) target=$(realpath -m -- "$path") ;;
        *) target=$(realpath -m -- "$(dirname -- "$path")") && target=${target%/}/${path##*/} ;;
    esac
}

# Why the folder FOLDER may not be replaced by a release, on one line; nothing
# when it may (or does not exist).
not_a_release() { # FOLDER
    local entry
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        return 0
    elif [ -L "$1" ]; then
        echo "it is a symlink (to $(readlink -- "$1")), not a folder"
    elif [ ! -d "$1" ]; then
        echo "it is not a folder"
    elif [ "$(stat -c %u -- "$1")" != "$(id -u)" ]; then
        echo "it belongs to $(stat -c %U -- "$1"), not to $(id -un)"
    elif [ ! -r "$1" ] || [ ! -x "$1" ]; then
        echo "$(id -un) may not read it"
    else
        while IFS= read -r -d '' entry; do
            is_release_file "$1/$entry" && continue
            if is_release_name "$entry"; then
                echo "it holds $entry, which is a $(stat -c %F -- "$1/$entry"), where a release has a regular file"
            else
                echo "it holds $entry, which is not a release's file (a release is $release_names)"
            fi
            return 0
        done < <(find "$1" -mindepth 1 -maxdepth 1 -printf '%f\0' | LC_ALL=C sort -z)
        if [ "$1" = / ] || [ "$(stat -c %d -- "$1")" != "$(stat -c %d -- "$1/..")" ]; then
            echo "it is a mount point"
        fi
    fi
}

refuse_unless_release() {
    local why
    why=$(not_a_release "$target")
    [ -z "$why" ] || die "will not replace $target: $why"
    need_safe_folder "$(dirname -- "$target")" "make a release in $target"
}

# Removes a release's files from FOLDER, then FOLDER: anything else in it
# stays, and stops it.
remove_release() { # FOLDER
    local entry
    while IFS= read -r -d '' entry; do
        ! is_release_file "$1/$entry" || rm -f -- "$1/$entry"
    done < <(find "$1" -mindepth 1 -maxdepth 1 -printf '%f\0')
    rmdir -- "$1" 2>/dev/null || die "left $1 where it is: it holds more than a release's files"
}

# Whether LEFTOVER is a working folder that a release left: this user's real
# folder holding only "new" and "old", each holding only a release's files.
left_by_a_release() { # LEFTOVER
    local entry
    [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] || return 1
    while IFS= read -r -d '' entry; do
        [ "$entry" = new ] || [ "$entry" = old ] || return 1
        [ -d "$1/$entry" ] && [ -z "$(not_a_release "$1/$entry")" ] || return 1
    done < <(find "$1" -mindepth 1 -maxdepth 1 -printf '%f\0')
}

# The earlier release back at target, if an interruption left it in the
# working folder LEFTOVER; then LEFTOVER goes.
put_right() { # LEFTOVER
    if [ -d "$1/old" ] && [ ! -e "$target" ] && [ ! -L "$target" ]; then
        mv -T -- "$1/old" "$target"
        echo "$me: put the earlier release back in $target, from where an interrupted release had left it ($1)" >&2
    fi
    local part
    for part in new old; do
        [ ! -d "$1/$part" ] || remove_release "$1/$part"
    done
    rmdir -- "$1"
}

begin_release() {
    local parent=${target%/*} name=${target##*/} leftover
    parent=${parent:-/}
    if [ -d "$parent" ]; then
        for leftover in "$parent/.$name.pelno-release."*; do
            [ -e "$leftover" ] || [ -L "$leftover" ] || continue
            [ "$(stat -c %u -- "$leftover")" = "$EUID" ] \
                || die "will not replace $target: beside it, $leftover belongs to $(stat -c %U -- "$leftover"), not to $(id -un), so no release of $(id -un)'s left it; ask its owner to remove it, or release elsewhere"
            left_by_a_release "$leftover" \
                || die "will not replace $target: beside it, $leftover has the name of a release's working folder but holds other things"
            # A release that still runs holds its working folder locked.
            with_lock "$leftover" "another release to end, which is replacing $target"
            unlock "$leftover"
            [ -e "$leftover" ] || continue
            left_by_a_release "$leftover" || die "will not replace $target: beside it, $leftover holds other things than a release's"
            put_right "$leftover"
        done
    fi
    refuse_unless_release
    make_folders "$parent"
    # The working folder: made 0700 by mktemp, then checked, now that it is
    # there, before anything is made in it. (The way out puts right what it
    # finds there, and removes it.)
    new_private_folder swap "$parent/.$name.pelno-release.XXXXXX" "working folder"
    need_safe_folder "$swap" "make a release in $swap"
    with_lock "$swap" "the working folder $swap"
    mkdir -m 0700 -- "$swap/new"
}

# The folders of FOLDER that are missing, made (readable by all, as a
# release's folder is, and writable by this user alone), then checked once
# they are there: a folder that someone else made meanwhile, under a name of
# a sticky folder such as /tmp, is theirs, and is refused.
make_folders() { # FOLDER
    (umask 022 && mkdir -p -- "$1") 2>/dev/null || die "cannot make $target: its folder $1 cannot be made"
    need_safe_folder "$1" "make a release in $target"
}

# (Each move runs as "interruptible": Ctrl+C, SIGTERM or SIGHUP is acted on
# at once, whatever the move does meanwhile; the way out then finds the new
# release at target, or the earlier one, which it puts back.)
finish_release() {
    local why
    # Published as they are: readable by all, whatever the umask.
    chmod 0644 "$swap/new"/*
    chmod 0755 "$swap/new"
    refuse_unless_release
    if [ -e "$target" ]; then
        local names
        names=$(ls -A -- "$target" | paste -sd ' ')
        if [ -n "$names" ]; then
            echo "$me: replacing the earlier release in $target ($names)"
        else
            echo "$me: replacing the empty folder $target"
        fi
        interruptible mv -T -- "$target" "$swap/old"
        # Whatever came into it meanwhile stays.
        why=$(not_a_release "$swap/old")
        if [ -n "$why" ]; then
            interruptible mv -T -- "$swap/old" "$target"
            die "will not replace $target: $why"
        fi
    fi
    interruptible mv -T -- "$swap/new" "$target"
    [ ! -d "$swap/old" ] || remove_release "$swap/old"
    rmdir -- "$swap"
    swap=
}

end_release() {
    [ -n "$swap" ] && [ -d "$swap" ] || return 0
    put_right "$swap"
    swap=
}
