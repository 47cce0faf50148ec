#!/usr/bin/env bash
# Starts and stops a private slapd for the tests, the benchmark and the demo. Everything it
# makes stays in one folder; it never reads or changes /etc/ldap and never runs a system service.
#
#   scripts/slapd.sh start DIR [--suffix DN]... [--load FILE.ldif]... [--nosync]
#                              [--owner-pid PID] [--port P] [--password-file FILE]
#                              [--server-id N [--peer URL]...] [--replica-of URL]
#       Makes DIR (it must be empty or absent): a cn=config with the core, cosine and
#       inetorgperson schemas and examples/ldap/larkspur.ldif; one mdb database per suffix (the
#       default suffixes are those of the test trees: o=Acme o=A o=Evil o=Other o=Last
#       o=Ukraine o=Bench c=UK c=US dc=com; any --suffix replaces them all), each with a 16 GiB sparse
#       map, the syncprov overlay and entryCSN; loads each FILE (server LDIF, see
#       tests/support/server_ldif.h) with slapadd into the database of its suffix; then starts
#       slapd on ldapi:// (the socket DIR/ldapi) and ldap://127.0.0.1:PORT only, on a free
#       loopback port it finds itself unless --port gives one, and waits until it answers.
#       --nosync       the databases do not flush to disk on every write (olcDbNoSync)
#       --owner-pid    a watchdog stops the server when process PID ends
#       --password-file  the manager's password is the first line of FILE instead of a random
#                      one; servers that replicate each other share it (give the second server
#                      the first one's DIR/password)
#       --server-id N --peer URL   multi-provider replication: server ID N (1 to 4095), and
#                      a syncrepl consumer of every database from each peer, bound as the
#                      manager; start both servers with --port, so each knows the other's URL
#       --replica-of URL  a read-only consumer of that provider: its databases replicate the
#                      provider's and refer writes to URL
#   scripts/slapd.sh stop DIR       SIGTERM, then SIGKILL after 10 s; nothing when it is down
#   scripts/slapd.sh restart DIR    stops it when it runs, then starts it again on the same
#                                   databases and port (refused when the owner has ended)
#   scripts/slapd.sh kill DIR       SIGKILL at once (a server that dies in the middle)
#   scripts/slapd.sh load DIR FILE  adds FILE's entries (- for standard input) to the running
#                                   server with ldapadd over ldapi as the manager; stops at the
#                                   first entry the server refuses
#   scripts/slapd.sh wipe DIR       deletes every entry of every database with ldapdelete -r
#                                   (one request per entry: slow for a large tree); the server
#                                   runs on
#
# DIR/env holds shell lines (KEY='value') for the running server: LDAPI_URL, LDAP_URL, PORT,
# BIND_DN and PASSWORD_FILE (the manager, who may change everything), READER_DN and
# READER_PASSWORD_FILE (may read everything and change nothing), SUFFIXES (space-separated)
# and PID. The passwords are random for each new DIR, alone in mode 0600 files (no line end,
# so the files also suit the -y option of the ldap tools), and only their hashes are in the
# configuration; but consumers (--peer, --replica-of) keep the manager's password in
# DIR/slapd.d to bind to their providers. Access: SASL EXTERNAL over ldapi by the user who runs
# this script (its uid and gid) is the manager; every other identity, anonymous included,
# reads; nobody else writes. DIR is mode 0700, so no other local user reaches the socket.
# slapd's own messages go to DIR/slapd.log.
#
# Limits of this slapd (2.5, back-mdb) that tests meet: a naming component longer than about
# 250 bytes is refused (other, 80), and deleting the missing suffix entry of an empty database
# crashes it (wipe leaves such databases alone).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
schema_dir=/etc/ldap/schema
module_dir=/usr/lib/ldap
slapd_bin=/usr/sbin/slapd
manager_dn="cn=manager,cn=config"
reader_dn="cn=reader,cn=monitor"
default_suffixes=(o=Acme o=A o=Evil o=Other o=Last o=Ukraine o=Bench c=UK c=US dc=com)
stop_wait=10   # seconds between SIGTERM and SIGKILL
ready_wait=30  # seconds a starting server has to answer
# The client tools read neither ldap.conf nor .ldaprc nor LDAP* variables.
export LDAPNOINIT=1

die() {
  echo "slapd.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//' >&2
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

# Returns true when process $1 is the slapd of folder $2.
is_our_slapd() {
  alive "$1" && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "-F $2/slapd.d "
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

# Starts slapd on the folder's configuration and waits until it answers; sets pid and port.
# Tries other ports when the chosen one is taken and the caller did not fix it.
launch() {
  local dir="$1" fixed_port="$2" urls waited
  local socket_url
  socket_url="ldapi://$(url_encode "$dir/ldapi")"
  for _ in $(seq 1 20); do
    if [ -n "$fixed_port" ]; then
      port="$fixed_port"
    else
      port=$((10000 + RANDOM % 22000))
    fi
    urls="$socket_url ldap://127.0.0.1:$port/"
    : >"$dir/slapd.log"
    # -d keeps it in the foreground, so its process number is known and its messages stay in
    # the folder; setsid keeps the caller's terminal signals away from it.
    (close_inherited; exec setsid "$slapd_bin" -d none -F "$dir/slapd.d" -h "$urls") \
      </dev/null >>"$dir/slapd.log" 2>&1 &
    pid=$!
    waited=0
    while alive "$pid"; do
      if ldapsearch -x -H "$socket_url" -o nettimeout=2 -b "" -s base -LLL 1.1 \
        >/dev/null 2>&1; then
        return 0
      fi
      sleep 0.1
      waited=$((waited + 1))
      if [ "$waited" -ge $((ready_wait * 10)) ]; then
        kill -KILL "$pid" 2>/dev/null || true
        die "slapd did not answer within $ready_wait s; see $dir/slapd.log"
      fi
    done
    if grep -q "Address already in use" "$dir/slapd.log" && [ -z "$fixed_port" ]; then
      continue
    fi
    tail -n 20 "$dir/slapd.log" >&2
    die "slapd did not start; see $dir/slapd.log"
  done
  die "found no free loopback port for slapd"
}

write_env() {
  local dir="$1"
  {
    env_line LDAPI_URL "ldapi://$(url_encode "$dir/ldapi")"
    env_line LDAP_URL "ldap://127.0.0.1:$port"
    env_line PORT "$port"
    env_line BIND_DN "$manager_dn"
    env_line PASSWORD_FILE "$dir/password"
    env_line READER_DN "$reader_dn"
    env_line READER_PASSWORD_FILE "$dir/reader-password"
    env_line SUFFIXES "${suffixes[*]}"
    env_line PID "$pid"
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
  (close_inherited; exec setsid "$top/scripts/slapd.sh" watch "$dir" "$owner_pid" "$owner_start" \
    "$pid") </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watchdog.pid"
}

stop_watchdog() {
  local dir="$1" watchdog
  [ -f "$dir/watchdog.pid" ] || return 0
  watchdog="$(cat "$dir/watchdog.pid")"
  if alive "$watchdog" && tr '\0' ' ' <"/proc/$watchdog/cmdline" 2>/dev/null |
    grep -qF -- " watch $dir "; then
    kill -TERM "$watchdog" 2>/dev/null || true
  fi
  rm -f "$dir/watchdog.pid"
}

# The process number of the folder's slapd when it runs, else nothing.
running_pid() {
  local dir="$1" pid=""
  [ -f "$dir/env" ] && pid="$(sed -n "s/^PID='\([0-9]*\)'$/\1/p" "$dir/env")"
  if [ -n "$pid" ] && is_our_slapd "$pid" "$dir"; then echo "$pid"; fi
}

stop_server() {
  local dir="$1" signal="${2:-TERM}"
  stop_watchdog "$dir"
  stop_pid "$(running_pid "$dir")" "$signal"
}

# Stops process $1 with signal $2, SIGKILL after stop_wait seconds; returns when it has ended.
stop_pid() {
  local pid="$1" signal="$2" waited=0
  [ -n "$pid" ] || return 0
  kill "-$signal" "$pid" 2>/dev/null || true
  while alive "$pid"; do
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -eq $((stop_wait * 10)) ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
}

# Writes the cn=config LDIF of a new server.
write_config() {
  local dir="$1" manager_hash="$2" reader_hash="$3" uid gid i j rid suffix schema
  uid="$(id -u)"
  gid="$(id -g)"
  cat <<EOF
dn: cn=config
objectClass: olcGlobal
cn: config
olcPidFile: $dir/slapd.pid
olcArgsFile: $dir/slapd.args
olcAuthzRegexp: {0}"^gidnumber=${gid}[+]uidnumber=$uid,cn=peercred,cn=external,cn=auth\$" "$manager_dn"
EOF
  [ -z "$server_id" ] || echo "olcServerID: $server_id"
  cat <<EOF

dn: cn=module{0},cn=config
objectClass: olcModuleList
cn: module{0}
olcModulePath: $module_dir
olcModuleLoad: {0}back_mdb
olcModuleLoad: {1}syncprov

dn: cn=schema,cn=config
objectClass: olcSchemaConfig
cn: schema

EOF
  for schema in "$schema_dir/core.ldif" "$schema_dir/cosine.ldif" \
    "$schema_dir/inetorgperson.ldif" "$top/examples/ldap/larkspur.ldif"; do
    [ -f "$schema" ] || die "no schema file $schema"
    cat "$schema"
    echo
  done
  cat <<EOF
dn: olcDatabase={-1}frontend,cn=config
objectClass: olcDatabaseConfig
objectClass: olcFrontendConfig
olcDatabase: {-1}frontend
olcSizeLimit: unlimited
olcTimeLimit: unlimited

dn: olcDatabase={0}config,cn=config
objectClass: olcDatabaseConfig
olcDatabase: {0}config
olcRootDN: $manager_dn
olcRootPW: $manager_hash
olcAccess: {0}to * by * none

dn: olcDatabase={1}monitor,cn=config
objectClass: olcDatabaseConfig
olcDatabase: {1}monitor
olcRootDN: $reader_dn
olcRootPW: $reader_hash
olcAccess: {0}to * by dn.exact="$manager_dn" read by * none

EOF
  i=0
  for suffix in "${suffixes[@]}"; do
    cat <<EOF
dn: olcDatabase={$((i + 2))}mdb,cn=config
objectClass: olcDatabaseConfig
objectClass: olcMdbConfig
olcDatabase: {$((i + 2))}mdb
olcSuffix: $suffix
olcDbDirectory: $dir/db/$i
olcDbMaxSize: 17179869184
olcDbNoSync: $nosync
olcLastMod: TRUE
olcRootDN: $manager_dn
olcAccess: {0}to attrs=userPassword by anonymous auth by * none
olcAccess: {1}to * by * read
olcDbIndex: objectClass eq
olcDbIndex: cn,ou,o,c,l eq,subinitial
olcDbIndex: uid,dc eq
olcDbIndex: entryCSN,entryUUID eq
EOF
    j=0
    for provider in "${peers[@]}" ${replica_of:+"$replica_of"}; do
      rid=$((i * 10 + j + 1))
      printf 'olcSyncrepl: {%d}rid=%03d provider=%s bindmethod=simple binddn="%s"' \
        "$j" "$rid" "$provider" "$manager_dn"
      printf ' credentials="%s" searchbase="%s" type=refreshAndPersist retry="1 +"' \
        "$manager_password" "$suffix"
      printf ' timeout=1 network-timeout=2\n'
      j=$((j + 1))
    done
    [ ${#peers[@]} -eq 0 ] || echo "olcMultiProvider: TRUE"
    [ -z "$replica_of" ] || echo "olcUpdateRef: $replica_of"
    cat <<EOF

dn: olcOverlay={0}syncprov,olcDatabase={$((i + 2))}mdb,cn=config
objectClass: olcOverlayConfig
objectClass: olcSyncProvConfig
olcOverlay: {0}syncprov
olcSpCheckpoint: 100 1

EOF
    i=$((i + 1))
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

cmd_start() {
  local dir="${1:-}"
  [ -n "$dir" ] || usage
  shift
  suffixes=()
  peers=()
  local loads=() fixed_port="" password_source="" opt
  nosync=FALSE
  owner_pid=""
  owner_start=""
  server_id=""
  replica_of=""
  while [ $# -gt 0 ]; do
    opt="$1"
    case "$opt" in
      --nosync) nosync=TRUE; shift; continue ;;
      --suffix | --load | --owner-pid | --server-id | --peer | --replica-of | --port | \
        --password-file) [ $# -ge 2 ] || die "$opt needs a value" ;;
      *) die "unknown option $opt" ;;
    esac
    case "$opt" in
      --suffix) suffixes+=("$2") ;;
      --load) [ -r "$2" ] || die "cannot read $2"; loads+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")") ;;
      --owner-pid) owner_pid="$2" ;;
      --server-id) server_id="$2" ;;
      --peer) peers+=("$2") ;;
      --replica-of) replica_of="$2" ;;
      --port) fixed_port="$2" ;;
      --password-file) [ -r "$2" ] || die "cannot read $2"; password_source="$2" ;;
    esac
    shift 2
  done
  [ ${#suffixes[@]} -gt 0 ] || suffixes=("${default_suffixes[@]}")
  if [ -n "$owner_pid" ]; then
    [[ "$owner_pid" =~ ^[0-9]+$ ]] && alive "$owner_pid" || die "no process $owner_pid"
    owner_start="$(start_time "$owner_pid")"
  fi
  if [ -n "$fixed_port" ]; then
    [[ "$fixed_port" =~ ^[0-9]+$ ]] && [ "$fixed_port" -ge 1 ] && [ "$fixed_port" -le 65535 ] ||
      die "bad port $fixed_port"
  fi
  if [ -n "$server_id" ]; then
    [[ "$server_id" =~ ^[0-9]+$ ]] && [ "$server_id" -ge 1 ] && [ "$server_id" -le 4095 ] ||
      die "bad server ID $server_id (1 to 4095)"
  fi
  [ ${#peers[@]} -eq 0 ] || [ -n "$server_id" ] || die "--peer needs --server-id"
  [ -z "$replica_of" ] || [ ${#peers[@]} -eq 0 ] || die "--replica-of and --peer exclude each other"
  for url in "${peers[@]}" ${replica_of:+"$replica_of"}; do
    [[ "$url" =~ ^ldapi?://[^\ \"]*$ ]] || die "bad provider URL $url"
  done
  local suffix
  for suffix in "${suffixes[@]}"; do
    [[ "$suffix" == *=* && "$suffix" != *'"'* && "$suffix" != *$'\n'* ]] || die "bad suffix $suffix"
  done
  [ -x "$slapd_bin" ] || die "slapd is not installed (scripts/install-deps.sh installs it)"

  umask 077
  if [ -e "$dir" ]; then
    [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || die "$dir is not an empty folder"
  fi
  mkdir -p "$dir"
  chmod 700 "$dir"
  dir="$(cd "$dir" && pwd -P)"
  # The socket's path must fit a sockaddr_un (108 bytes with its NUL).
  [ ${#dir} -le 100 ] || die "the folder's path is too long for a socket in it: $dir"

  if [ -n "$password_source" ]; then
    manager_password="$(head -n 1 "$password_source")"
    [[ "$manager_password" =~ ^[^[:space:]\"\\]+$ ]] ||
      die "$password_source holds no password (one line without spaces, quotes or backslashes)"
  else
    manager_password="$(random_password)"
  fi
  # Without a line end, the files also suit the -y option of the ldap tools.
  printf '%s' "$manager_password" >"$dir/password"
  printf '%s' "$(random_password)" >"$dir/reader-password"
  local manager_hash reader_hash
  manager_hash="$(slappasswd -T "$dir/password")"
  reader_hash="$(slappasswd -T "$dir/reader-password")"

  mkdir -p "$dir/slapd.d"
  local i
  for ((i = 0; i < ${#suffixes[@]}; i++)); do mkdir -p "$dir/db/$i"; done
  write_config "$dir" "$manager_hash" "$reader_hash" >"$dir/config.ldif"
  if ! slapadd -n0 -F "$dir/slapd.d" -l "$dir/config.ldif" >"$dir/slapadd.log" 2>&1; then
    cat "$dir/slapadd.log" >&2
    rm -f "$dir/config.ldif"
    die "the configuration was refused"
  fi
  rm -f "$dir/config.ldif"

  if [ ${#loads[@]} -gt 0 ]; then
    mkdir -p "$dir/load"
    local file
    for file in "${loads[@]}"; do split_by_suffix "$file" "$dir/load" || die "cannot load $file"; done
    for ((i = 0; i < ${#suffixes[@]}; i++)); do
      [ -f "$dir/load/$i.ldif" ] || continue
      if ! slapadd -q -w -F "$dir/slapd.d" -b "${suffixes[i]}" -l "$dir/load/$i.ldif" \
        >"$dir/slapadd.log" 2>&1; then
        cat "$dir/slapadd.log" >&2
        die "slapadd refused the entries of ${suffixes[i]}"
      fi
    done
    rm -rf "$dir/load"
  fi

  {
    env_line SUFFIX_LIST "${suffixes[*]}"
    env_line OWNER_PID "$owner_pid"
    env_line OWNER_START "$owner_start"
  } >"$dir/settings"
  launch "$dir" "$fixed_port"
  echo "PORT_FIXED='$port'" >>"$dir/settings"
  write_env "$dir"
  watch_owner "$dir"
}

cmd_restart() {
  local dir
  dir="$(folder "${1:-}")"
  read_settings "$dir"
  stop_server "$dir"
  read -r -a suffixes <<<"$SUFFIX_LIST"
  owner_pid="$OWNER_PID"
  owner_start="$OWNER_START"
  launch "$dir" "$PORT_FIXED"
  write_env "$dir"
  watch_owner "$dir"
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

# Runs an ldap tool over the folder's socket as the manager.
as_manager() {
  local dir="$1" tool="$2"
  shift 2
  "$tool" -Q -Y EXTERNAL -H "ldapi://$(url_encode "$dir/ldapi")" "$@"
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
    # An empty database is left alone: this slapd crashes on a delete of its missing suffix
    # entry. 32 is noSuchObject.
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
      if is_our_slapd "$server" "$dir"; then stop_pid "$server" TERM; fi
      exit 0
    fi
    sleep 0.5
  done
}

case "${1:-}" in
  start) shift; cmd_start "$@" ;;
  stop) shift; cmd_stop "$@" ;;
  restart) shift; cmd_restart "$@" ;;
  kill) shift; cmd_kill "$@" ;;
  load) shift; cmd_load "$@" ;;
  wipe) shift; cmd_wipe "$@" ;;
  watch) shift; [ $# -eq 4 ] || usage; cmd_watch "$@" ;;
  *) usage ;;
esac
