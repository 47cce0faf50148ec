#!/usr/bin/env bash
# Starts and stops a private slapd for the tests, the benchmark and the demo. Everything it
# makes stays in one folder; it never reads or changes /etc/ldap and never runs a system service.
#
#   scripts/slapd.sh start DIR [--suffix DN]... [--load FILE.ldif]... [--nosync]
#                              [--default-indexes] [--owner-pid PID] [--port P]
#                              [--password-file FILE] [--server-id N [--peer URL]...]
#                              [--replica-of URL]
#       Makes DIR (it must be empty or absent): a cn=config with the core, cosine and
#       inetorgperson schemas and examples/ldap/larkspur.ldif; one mdb database per suffix (the
#       default suffixes are those of the test trees: o=Acme o=A o=Evil o=Other o=Last
#       o=Ukraine o=Bench c=UK c=US dc=com; any --suffix replaces them all), each with a 16 GiB sparse
#       map, the syncprov overlay and entryCSN; loads each FILE (server LDIF, see
#       tests/support/server_ldif.h) with slapadd into the database of its suffix; then starts
#       slapd on ldapi:// (the socket DIR/ldapi) and ldap://127.0.0.1:PORT only, on a free
#       loopback port it finds itself unless --port gives one, and waits until it answers.
#       --nosync       the databases do not flush to disk on every write (olcDbNoSync)
#       --default-indexes  only the equality indexes a fresh Debian slapd has (objectClass;
#                      cn, uid; member; its uidNumber, gidNumber and memberUid are of the nis
#                      schema, not loaded here), not those the README asks for
#       --owner-pid    a watchdog stops the server when process PID ends
#       --password-file  the manager's password is the first line of FILE instead of a random
#                      one; servers that replicate each other share it (give the second server
#                      the first one's DIR/password)
#       --server-id N --peer URL   multi-provider replication: server ID N (1 to 4095), and
#                      a syncrepl consumer of every database from each peer, bound as the
#                      manager; start both servers with --port, so each knows the other's URL
#       --replica-of URL  a read-only consumer of that provider: its databases replicate the
#                      provider's and refer writes to URL
#   scripts/slapd.sh stop DIR       SIGTERM, then SIGKILL after 10 s, and waits until it has
#                                   ended; nothing when it is down. The server is found by
#                                   its folder (the number DIR/env names, its pid file, the
#                                   process holding DIR/ldapi), and only a process that runs
#                                   the server's program on DIR's configuration is stopped
#   scripts/slapd.sh restart DIR    stops it when it runs, then starts it again on the same
#                                   databases and port (refused when the owner has ended)
#   scripts/slapd.sh kill DIR       SIGKILL at once (a server that dies in the middle), found
#                                   as stop finds it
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
script_name=slapd.sh
script_path="$top/scripts/slapd.sh"
# shellcheck source=scripts/server_common.sh
. "$top/scripts/server_common.sh"
schema_dir=/etc/ldap/schema
module_dir=/usr/lib/ldap
manager_dn="cn=manager,cn=config"
reader_dn="cn=reader,cn=monitor"
default_suffixes=(o=Acme o=A o=Evil o=Other o=Last o=Ukraine o=Bench c=UK c=US dc=com)

server_bin=/usr/sbin/slapd
config_option=-F
config_sub=slapd.d

pid_file() {
  echo "$1/slapd.pid"
}

server_logs() {
  echo "$1/slapd.log"
}

# -d keeps it in the foreground, so its process number is known and its messages stay in the
# folder; setsid keeps the caller's terminal signals away from it.
spawn() {
  local dir="$1" port="$2" urls
  urls="ldapi://$(url_encode "$dir/ldapi") ldap://127.0.0.1:$port/"
  : >"$dir/slapd.log"
  (close_inherited; exec setsid "$server_bin" -d none -F "$dir/slapd.d" -h "$urls") \
    </dev/null >>"$dir/slapd.log" 2>&1 &
  pid=$!
}

# Starts slapd on the folder and waits until it answers; sets pid and port.
launch_server() {
  launch slapd "$1" "$2"
}

port_taken() {
  grep -q "Address already in use" "$1/slapd.log"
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
EOF
    if [ "$default_indexes" = 1 ]; then
      printf 'olcDbIndex: %s\n' 'objectClass eq' 'cn,uid eq' 'member eq'
    else
      printf 'olcDbIndex: %s\n' 'objectClass eq' 'cn,ou,o,c,l eq,subinitial' 'uid,dc eq' \
        'entryCSN,entryUUID eq'
    fi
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

cmd_start() {
  local dir="${1:-}"
  [ -n "$dir" ] || usage
  shift
  suffixes=()
  peers=()
  local loads=() fixed_port="" password_source="" opt
  nosync=FALSE
  default_indexes=0
  owner_pid=""
  owner_start=""
  server_id=""
  replica_of=""
  while [ $# -gt 0 ]; do
    opt="$1"
    case "$opt" in
      --nosync) nosync=TRUE; shift; continue ;;
      --default-indexes) default_indexes=1; shift; continue ;;
      --suffix | --load | --owner-pid | --server-id | --peer | --replica-of | --port | \
        --password-file) [ $# -ge 2 ] || die "$opt needs a value" ;;
      *) die "unknown option $opt" ;;
    esac
    case "$opt" in
      --suffix) suffixes+=("$2") ;;
      --load) absolute_load "$2" ;;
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
  check_start_options
  if [ -n "$server_id" ]; then
    [[ "$server_id" =~ ^[0-9]+$ ]] && [ "$server_id" -ge 1 ] && [ "$server_id" -le 4095 ] ||
      die "bad server ID $server_id (1 to 4095)"
  fi
  [ ${#peers[@]} -eq 0 ] || [ -n "$server_id" ] || die "--peer needs --server-id"
  [ -z "$replica_of" ] || [ ${#peers[@]} -eq 0 ] || die "--replica-of and --peer exclude each other"
  for url in "${peers[@]}" ${replica_of:+"$replica_of"}; do
    [[ "$url" =~ ^ldapi?://[^\ \"]*$ ]] || die "bad provider URL $url"
  done
  [ -x "$server_bin" ] || die "slapd is not installed (scripts/install-deps.sh installs it)"

  umask 077
  dir="$(make_folder "$dir")"
  make_passwords "$dir" "$password_source"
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
  launch_server "$dir" "$fixed_port"
  echo "PORT_FIXED='$port'" >>"$dir/settings"
  write_env "$dir"
  watch_owner "$dir"
}

# Runs an ldap tool over the folder's socket as the manager.
as_manager() {
  local dir="$1" tool="$2"
  shift 2
  "$tool" -Q -Y EXTERNAL -H "ldapi://$(url_encode "$dir/ldapi")" "$@"
}

case "${1:-}" in
  start) shift; cmd_start "$@" ;;
  restart | stop | kill | load | wipe | watch) common_command "$@" ;;
  *) usage ;;
esac
