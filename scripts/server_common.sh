# What the private directory server scripts (scripts/slapd.sh, scripts/ds389.sh) share: process
# checks, the owner's watchdog, stopping, the env file, loading and wiping. Sourced, not run.
#
# The sourcing script sets script_name (for messages), script_path (run again for the
# watchdog), server_bin (the server's program), config_option and config_sub (the server is
# started with the argument config_option followed by DIR/config_sub), manager_dn, reader_dn
# (empty when the server has no reader) and, for restart and the watchdog, owner_pid and
# owner_start; and it defines:
#   as_manager DIR TOOL ARGS the ldap tool TOOL over the folder's socket as the manager
#   pid_file DIR             prints the path of the pid file the server writes
#   spawn DIR PORT           starts the server in the background on that port; sets pid
#   port_taken DIR           true when the server's logs say its port was in use
#   server_logs DIR          prints the server's log files, the one to look at first
#   launch_server DIR PORT   starts the folder's server (on PORT, or a free port when empty)
#                            with launch below and waits until it answers

stop_wait=10   # seconds between SIGTERM and SIGKILL
ready_wait=30  # seconds a starting server has to answer
# The client tools read neither ldap.conf nor .ldaprc nor LDAP* variables.
export LDAPNOINIT=1

die() {
  echo "$script_name: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo/p' "$script_path" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

# Returns true when process $1 runs (a zombie does not count).
alive() {
  local stat
  [ -n "$1" ] && stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# Prints the start time of process $1 (clock ticks after boot), to tell it from a later one
# that got the same number.
start_time() {
  local stat fields
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  # Field 22 of the line is the 20th after the name, counting the state as the first.
  read -r -a fields <<<"$stat"
  echo "${fields[19]}"
}

# Returns true when the command line of process $1 holds the text $2 (its arguments joined by
# spaces, with a space after the last).
command_line_has() {
  alive "$1" && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$2"
}

# Closes every descriptor but the standard three: a server or watchdog must not keep the
# caller's pipes open (their readers would wait for it to end).
close_inherited() {
  local fd
  for fd in /proc/self/fd/*; do
    fd="${fd##*/}"
    if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
  done
}

# Percent-encodes $1 for an ldapi URL.
url_encode() {
  local text="$1" out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    case "$c" in
      [A-Za-z0-9._~-]) out+="$c" ;;
      *) out+="$(printf '%%%02X' "'$c")" ;;
    esac
  done
  echo "$out"
}

# Writes KEY='value' with the value quoted for any shell.
env_line() {
  printf "%s='%s'\n" "$1" "${2//\'/\'\\\'\'}"
}

random_password() {
  od -An -tx1 -N24 /dev/urandom | tr -d ' \n'
}

# Folder argument: an absolute path without a trailing slash.
folder() {
  [ -n "${1:-}" ] || usage
  [ -d "$1" ] || die "no server folder $1"
  (cd "$1" && pwd -P)
}

# Reads DIR/settings (written by start) into the shell.
read_settings() {
  [ -f "$1/settings" ] || die "$1 holds no server made by this script"
  # shellcheck disable=SC1091
  . "$1/settings"
}

# Checks the options of start that both servers take: the owner (sets owner_start), the port,
# the suffixes.
check_start_options() {
  local suffix
  if [ -n "$owner_pid" ]; then
    [[ "$owner_pid" =~ ^[0-9]+$ ]] && alive "$owner_pid" || die "no process $owner_pid"
    owner_start="$(start_time "$owner_pid")"
  fi
  if [ -n "$fixed_port" ]; then
    [[ "$fixed_port" =~ ^[0-9]+$ ]] && [ "$fixed_port" -ge 1 ] && [ "$fixed_port" -le 65535 ] ||
      die "bad port $fixed_port"
  fi
  for suffix in "${suffixes[@]}"; do
    [[ "$suffix" == *=* && "$suffix" != *'"'* && "$suffix" != *$'\n'* ]] || die "bad suffix $suffix"
  done
}

# Makes the new server's folder $1 (it must be empty or absent), mode 0700, and prints its
# absolute path.
make_folder() {
  local dir="$1"
  if [ -e "$dir" ]; then
    [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || die "$dir is not an empty folder"
  fi
  mkdir -p "$dir"
  chmod 700 "$dir"
  dir="$(cd "$dir" && pwd -P)"
  # The socket's path must fit a sockaddr_un (108 bytes with its NUL).
  [ ${#dir} -le 100 ] || die "the folder's path is too long for a socket in it: $dir"
  echo "$dir"
}

# Writes the manager's password (from the file $2 when given, else random) to DIR/password and
# a random one to DIR/reader-password; sets manager_password.
make_passwords() {
  local dir="$1" source="$2"
  if [ -n "$source" ]; then
    manager_password="$(head -n 1 "$source")"
    [[ "$manager_password" =~ ^[^[:space:]\"\\]+$ ]] ||
      die "$source holds no password (one line without spaces, quotes or backslashes)"
  else
    manager_password="$(random_password)"
  fi
  # Without a line end, the files also suit the -y option of the ldap tools.
  printf '%s' "$manager_password" >"$dir/password"
  printf '%s' "$(random_password)" >"$dir/reader-password"
}

# Waits until the server $1 answers on the socket URL $2; returns 1 when it ends first, and
# kills it and fails when it does not answer within ready_wait seconds (its log is $3).
wait_ready() {
  local pid="$1" socket_url="$2" log="$3" waited=0
  while alive "$pid"; do
    if ldapsearch -x -H "$socket_url" -o nettimeout=2 -b "" -s base -LLL 1.1 \
      >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -ge $((ready_wait * 10)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      die "the server did not answer within $ready_wait s; see $log"
    fi
  done
  return 1
}

# Starts the server named $1 (for messages) of folder $2 and waits until it answers; sets pid
# and port. Takes the port $3 when given, else tries random loopback ports until one is free.
launch() {
  local name="$1" dir="$2" fixed_port="$3" socket_url logs
  socket_url="ldapi://$(url_encode "$dir/ldapi")"
  mapfile -t logs < <(server_logs "$dir")
  for _ in $(seq 1 20); do
    if [ -n "$fixed_port" ]; then
      port="$fixed_port"
    else
      port=$((10000 + RANDOM % 22000))
    fi
    spawn "$dir" "$port"
    if wait_ready "$pid" "$socket_url" "${logs[0]}"; then return 0; fi
    if [ -z "$fixed_port" ] && port_taken "$dir"; then continue; fi
    tail -n 20 "${logs[@]}" >&2
    die "$name did not start; see ${logs[0]}"
  done
  die "found no free loopback port for $name"
}

# Writes DIR/env for the server that launch started: how to reach it, who may do what, and
# its process number.
write_env() {
  local dir="$1"
  {
    env_line LDAPI_URL "ldapi://$(url_encode "$dir/ldapi")"
    env_line LDAP_URL "ldap://127.0.0.1:$port"
    env_line PORT "$port"
    env_line BIND_DN "$manager_dn"
    env_line PASSWORD_FILE "$dir/password"
    env_line READER_DN "$reader_dn"
    env_line READER_PASSWORD_FILE "${reader_dn:+$dir/reader-password}"
    env_line SUFFIXES "${suffixes[*]}"
    env_line PID "$pid"
    if [ -n "${INSTANCE:-}" ]; then env_line INSTANCE "$INSTANCE"; fi
  } >"$dir/env.new"
  mv "$dir/env.new" "$dir/env"
}

# Starts the watchdog of the owner process when the server has one.
watch_owner() {
  local dir="$1"
  [ -n "${owner_pid:-}" ] || return 0
  if ! alive "$owner_pid" || [ "$(start_time "$owner_pid")" != "$owner_start" ]; then
    stop_server "$dir"
    die "owner process $owner_pid has ended"
  fi
  (close_inherited; exec setsid "$script_path" watch "$dir" "$owner_pid" "$owner_start" \
    "$pid") </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watchdog.pid"
}

stop_watchdog() {
  local dir="$1" watchdog
  [ -f "$dir/watchdog.pid" ] || return 0
  watchdog="$(cat "$dir/watchdog.pid")"
  if command_line_has "$watchdog" " watch $dir "; then
    kill -TERM "$watchdog" 2>/dev/null || true
  fi
  rm -f "$dir/watchdog.pid"
}

# Returns true when the arguments of process $1 hold $2 followed by $3.
has_arguments() {
  local previous="" arg
  while IFS= read -r -d '' arg; do
    if [ "$previous" = "$2" ] && [ "$arg" = "$3" ]; then return 0; fi
    previous="$arg"
  done 2>/dev/null <"/proc/$1/cmdline"
  return 1
}

# Returns true when process $1 runs the server's program: the same file, whatever name it was
# started by, or the file of that name that an upgrade has since replaced.
runs_server_program() {
  [ "/proc/$1/exe" -ef "$server_bin" ] ||
    [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$server_bin (deleted)" ]
}

# Returns true when process $1 is the server of folder $2: it runs the server's program on that
# folder's configuration. A number that has gone to another process since fails, even one
# whose arguments name the folder.
is_our_server() {
  [[ "$1" =~ ^[0-9]+$ ]] && alive "$1" && runs_server_program "$1" &&
    has_arguments "$1" "$config_option" "$2/$config_sub"
}

# Prints the numbers of the processes that hold the listening socket $1 open.
socket_holders() {
  local socket="$1" inodes inode
  # /proc/net/unix: Num RefCount Protocol Flags Type St Inode Path; paths hold no spaces here.
  inodes="$(awk -v path="$socket" '$8 == path { print $7 }' /proc/net/unix 2>/dev/null)"
  for inode in $inodes; do
    find /proc/[0-9]*/fd -lname "socket:\[$inode\]" 2>/dev/null | cut -d/ -f3
  done
}

# Prints, one a line, the process numbers of the folder's running server: whichever of the
# numbers its env file and its pid file name, and of the processes holding its socket, is that
# folder's server now. A server started by hand, or again, after the env file was written is
# found by its pid file or its socket.
server_pids() {
  local dir="$1" candidates="" pid
  if [ -f "$dir/env" ]; then candidates="$(sed -n "s/^PID='\([0-9]*\)'$/\1/p" "$dir/env")"; fi
  if [ -f "$(pid_file "$dir")" ]; then
    candidates+=" $(sed -n '1s/^\([0-9][0-9]*\)$/\1/p' "$(pid_file "$dir")")"
  fi
  candidates+=" $(socket_holders "$dir/ldapi")"
  for pid in $(printf '%s\n' $candidates | sort -un); do
    if is_our_server "$pid" "$dir"; then echo "$pid"; fi
  done
}

# The process number of the folder's server when it runs, else nothing.
running_pid() {
  local pids
  pids="$(server_pids "$1")"
  echo "${pids%%$'\n'*}"
}

# Stops the folder's server, and the watchdog, with signal $2 (SIGTERM by default); returns
# when the server has ended.
stop_server() {
  local dir="$1" signal="${2:-TERM}" pid
  stop_watchdog "$dir"
  for pid in $(server_pids "$dir"); do stop_pid "$pid" "$signal"; done
}

# Stops process $1 with signal $2, SIGKILL after stop_wait seconds; returns when it has ended.
# The start time tells the process from a later one that gets its number.
stop_pid() {
  local pid="$1" signal="$2" waited=0 started
  [ -n "$pid" ] && started="$(start_time "$pid")" || return 0
  kill "-$signal" "$pid" 2>/dev/null || true
  while alive "$pid" && [ "$(start_time "$pid")" = "$started" ]; do
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -eq $((stop_wait * 10)) ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
}

# Writes the records of the LDIF file $1 into DIR/load/N.ldif, N the index of the suffix that
# holds the entry (records without a dn, like the version line, are dropped).
split_by_suffix() {
  local file="$1" dir="$2"
  awk -v dir="$dir" -v suffixes="${suffixes[*]}" '
    function lower(s) { return tolower(s) }
    # The DN as compared with the suffixes: lower case, no spaces around "," and "=".
    function canonical(s) {
      s = lower(s)
      gsub(/[ ]*,[ ]*/, ",", s)
      gsub(/[ ]*=[ ]*/, "=", s)
      sub(/^[ ]+/, "", s)
      sub(/[ ]+$/, "", s)
      return s
    }
    function decode(b64,   cmd, line, out) {
      cmd = "printf %s \"" b64 "\" | base64 -d"
      out = ""
      while ((cmd | getline line) > 0) out = out (out == "" ? "" : "\n") line
      close(cmd)
      return out
    }
    function flush(   dn, i, n, target, s) {
      if (record == "") return
      if (dnline != "") {
        if (substr(dnline, 1, 4) == "dn::") {
          s = substr(dnline, 5)
          gsub(/[ \t\r]/, "", s)
          if (s !~ /^[A-Za-z0-9+\/=]*$/) { print "bad base64 dn: " dnline > "/dev/stderr"; exit 1 }
          dn = decode(s)
        } else {
          dn = substr(dnline, 4)
        }
        dn = canonical(dn)
        target = -1
        for (i = 0; i < nsuffix; i++) {
          if (dn == suffix[i] || substr(dn, length(dn) - length(suffix[i])) == "," suffix[i]) {
            target = i
            break
          }
        }
        if (target < 0) { print "no database holds " dnline > "/dev/stderr"; exit 1 }
        printf "%s\n", record > (dir "/" target ".ldif")
      }
      record = ""
      dnline = ""
      indn = 0
    }
    BEGIN {
      nsuffix = split(suffixes, list, " ")
      for (i = 1; i <= nsuffix; i++) suffix[i - 1] = canonical(list[i])
      record = ""
      dnline = ""
    }
    { sub(/\r$/, "") }
    /^$/ { flush(); next }
    {
      if (substr($0, 1, 1) == " " && indn) dnline = dnline substr($0, 2)
      else indn = 0
      if (dnline == "" && tolower(substr($0, 1, 8)) == "version:") next
      if (tolower(substr($0, 1, 3)) == "dn:" && dnline == "") { dnline = "dn:" substr($0, 4); indn = 1 }
      record = record $0 "\n"
    }
    END { flush() }
  ' "$file"
}

# Parses the absolute paths of the --load files given to start into loads.
absolute_load() {
  [ -r "$1" ] || die "cannot read $1"
  loads+=("$(cd "$(dirname "$1")" && pwd)/$(basename "$1")")
}

cmd_stop() {
  local dir
  dir="$(folder "${1:-}")"
  read_settings "$dir"
  stop_server "$dir" TERM
}

cmd_kill() {
  local dir
  dir="$(folder "${1:-}")"
  read_settings "$dir"
  stop_server "$dir" KILL
}

cmd_load() {
  local dir file="${2:-}"
  dir="$(folder "${1:-}")"
  read_settings "$dir"
  [ -n "$file" ] || usage
  [ "$file" = - ] || [ -r "$file" ] || die "cannot read $file"
  [ -n "$(running_pid "$dir")" ] || die "the server of $dir does not run"
  if [ "$file" = - ]; then
    as_manager "$dir" ldapadd >/dev/null
  else
    as_manager "$dir" ldapadd -f "$file" >/dev/null
  fi
}

cmd_wipe() {
  local dir suffix status
  dir="$(folder "${1:-}")"
  read_settings "$dir"
  [ -n "$(running_pid "$dir")" ] || die "the server of $dir does not run"
  read -r -a suffixes <<<"$SUFFIX_LIST"
  for suffix in "${suffixes[@]}"; do
    # An empty database is left alone: slapd crashes on a delete of its missing suffix entry.
    # 32 is noSuchObject.
    status=0
    as_manager "$dir" ldapsearch -LLL -b "$suffix" -s base 1.1 >/dev/null 2>"$dir/wipe.log" ||
      status=$?
    [ "$status" -ne 32 ] || continue
    [ "$status" -ne 0 ] ||
      as_manager "$dir" ldapdelete -r "$suffix" 2>"$dir/wipe.log" || status=$?
    if [ "$status" -ne 0 ]; then
      cat "$dir/wipe.log" >&2
      die "cannot delete the entries of $suffix"
    fi
  done
  rm -f "$dir/wipe.log"
}

# The watchdog: stops the server when the owner process ends, and ends with the server.
cmd_watch() {
  local dir="$1" owner="$2" owner_start="$3" server="$4"
  trap 'exit 0' TERM
  while alive "$server"; do
    if ! alive "$owner" || [ "$(start_time "$owner")" != "$owner_start" ]; then
      rm -f "$dir/watchdog.pid"
      # The folder may be gone already, so the server is known by its number and command line.
      if is_our_server "$server" "$dir"; then stop_pid "$server" TERM; fi
      exit 0
    fi
    sleep 0.5
  done
}

# Starts the folder's server again as it was started: the same suffixes, port and owner.
cmd_restart() {
  local dir
  dir="$(folder "${1:-}")"
  read_settings "$dir"
  stop_server "$dir"
  read -r -a suffixes <<<"$SUFFIX_LIST"
  owner_pid="$OWNER_PID"
  owner_start="$OWNER_START"
  launch_server "$dir" "$PORT_FIXED"
  write_env "$dir"
  watch_owner "$dir"
}

# Runs the commands both scripts have: restart, stop, kill, load, wipe, watch.
common_command() {
  case "${1:-}" in
    restart) shift; cmd_restart "$@" ;;
    stop) shift; cmd_stop "$@" ;;
    kill) shift; cmd_kill "$@" ;;
    load) shift; cmd_load "$@" ;;
    wipe) shift; cmd_wipe "$@" ;;
    watch) shift; [ $# -eq 4 ] || usage; cmd_watch "$@" ;;
    *) usage ;;
  esac
}
