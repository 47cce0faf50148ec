#!/usr/bin/env bash
# Starts and stops a private 389 Directory Server (Debian's 389-ds-base) for the tests and the
# demo, beside the private slapd of scripts/slapd.sh and with the same commands. Everything it
# makes stays in one folder: the instance (its own name, larkspur-N) is built there from the
# package's templates and run as ns-slapd directly, never through dscreate, dsctl or the
# machine's service manager, and never touches /etc/dirsrv or /var/lib/dirsrv.
#
#   scripts/ds389.sh start DIR [--suffix DN]... [--load FILE.ldif]... [--nosync]
#                              [--owner-pid PID] [--port P] [--password-file FILE]
#                              [--replica-of URL]
#       Makes DIR (it must be empty or absent): a dse.ldif from the package's template, the
#       package's system schemas and examples/ldap/98larkspur.ldif in the instance's schema
#       folder; one database per suffix (the default suffixes are those of the test trees, as
#       for slapd.sh), each with equality indexes on the naming attributes (cn, ou, o, c, l,
#       uid, dc); loads each FILE (server LDIF, see tests/support/server_ldif.h) with ldif2db
#       into the database of its suffix; then starts ns-slapd on ldapi:// (the socket DIR/ldapi)
#       and ldap://127.0.0.1:PORT only, on a free loopback port it finds itself unless --port
#       gives one, and waits until it answers.
#       --nosync       the databases do not flush their log to disk on every write
#       --owner-pid    a watchdog stops the server when process PID ends
#       --password-file  the manager's password is the first line of FILE instead of a random one
#       --replica-of URL  a read-only consumer of the 389 server at URL (ldap://127.0.0.1:PORT
#                      of another server of this script, whose manager's password --password-file
#                      gives): once started, it makes that server a supplier of each suffix
#                      that holds entries there, with an agreement that pushes its entries and
#                      changes here (binding as cn=replication manager,cn=config, with the same
#                      password), and refers writes to URL
#   scripts/ds389.sh stop DIR       SIGTERM, then SIGKILL after 10 s, and waits until it has
#                                   ended; nothing when it is down. The server is found by
#                                   its folder (the number DIR/env names, its pid file, the
#                                   process holding DIR/ldapi), and only a process that runs
#                                   the server's program on DIR's configuration is stopped
#   scripts/ds389.sh restart DIR    stops it when it runs, then starts it again on the same
#                                   databases and port (refused when the owner has ended)
#   scripts/ds389.sh kill DIR       SIGKILL at once (a server that dies in the middle), found
#                                   as stop finds it
#   scripts/ds389.sh load DIR FILE  adds FILE's entries (- for standard input) to the running
#                                   server with ldapadd over ldapi as the manager; stops at the
#                                   first entry the server refuses
#   scripts/ds389.sh wipe DIR       deletes every entry of every database with ldapdelete -r;
#                                   the server runs on
#
# DIR/env holds the same shell lines as slapd.sh's: LDAPI_URL, LDAP_URL, PORT, BIND_DN and
# PASSWORD_FILE (the manager, cn=Directory Manager, whom no access control limits), SUFFIXES,
# PID, and INSTANCE (the instance's name). READER_DN and READER_PASSWORD_FILE are empty: this
# server has no reader. The password is random for each new DIR, alone in a mode 0600 file (no
# line end, so it suits the -y option of the ldap tools); only its salted hash is in dse.ldif,
# but a supplier keeps the password of each consumer (--replica-of) there to bind to it.
# Access: SASL EXTERNAL over ldapi by root is the manager (389's autobind), and so is a simple
# bind as BIND_DN; the databases hold no access control items, so every other identity,
# anonymous included, reads and writes nothing. DIR is mode 0700, so no other local user
# reaches the socket. The server runs as the user who runs this script (root in the tests:
# nsslapd-localuser is that user, so it never changes to the package's dirsrv user and every
# file stays in DIR with that user's rights). Its logs are DIR/log/errors and DIR/log/access,
# its standard output and error DIR/ns-slapd.log.
#
# Not here: multi-supplier replication (--server-id and --peer are slapd.sh's only).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
script_name=ds389.sh
script_path="$top/scripts/ds389.sh"
# shellcheck source=scripts/server_common.sh
. "$top/scripts/server_common.sh"
server_bin=/usr/sbin/ns-slapd
config_option=-D
config_sub=config
template_dir=/usr/share/dirsrv/data
config_source=/etc/dirsrv/config
manager_dn="cn=Directory Manager"
# This server has no reader.
reader_dn=""
default_suffixes=(o=Acme o=A o=Evil o=Other o=Last o=Ukraine o=Bench c=UK c=US dc=com)
# The naming attributes the client looks children up by; cn and uid have indexes by default.
indexed=(ou o c l dc)

# Runs an ldap tool over the folder's socket as the manager, with a simple bind (autobind
# makes only root the manager, and the script may run as another user).
as_manager() {
  local dir="$1" tool="$2"
  shift 2
  "$tool" -x -D "$manager_dn" -y "$dir/password" -H "ldapi://$(url_encode "$dir/ldapi")" "$@"
}

# Prints the salted SHA-512 hash of the first line of file $1 as 389 stores a password.
password_hash() {
  perl -MDigest::SHA=sha512 -MMIME::Base64 -e '
    open(my $in, "<", $ARGV[0]) or die "cannot read $ARGV[0]\n";
    my $password = <$in>;
    chomp $password;
    open(my $random, "<", "/dev/urandom") or die "no /dev/urandom\n";
    read($random, my $salt, 16) == 16 or die "no salt\n";
    print "{SSHA512}" . encode_base64(sha512($password . $salt) . $salt, "") . "\n";
  ' "$1"
}

# Writes DIR/config/dse.ldif: the package's template with the folder's paths, loopback only,
# no size or time limits, and a database per suffix.
write_config() {
  local dir="$1" port="$2" hash="$3" durable=on i suffix
  [ "$nosync" = TRUE ] && durable=off
  sed -e "s|%config_dir%|$dir/config|g; s|%schema_dir%|$dir/config/schema|g" \
    -e "s|%cert_dir%|$dir/config|g; s|%lock_dir%|$dir/lock|g; s|%tmp_dir%|$dir/tmp|g" \
    -e "s|%ldif_dir%|$dir/ldif|g; s|%bak_dir%|$dir/bak|g; s|%run_dir%|$dir/run|g" \
    -e "s|%inst_dir%|$dir/instance|g; s|%log_dir%|$dir/log|g; s|%db_dir%|$dir/db|g" \
    -e "s|%db_home_dir%|$dir/dbhome|g; s|%db_lib%|bdb|g; s|%fqdn%|localhost|g" \
    -e "s|%ds_port%|$port|g; s|%ds_user%|$(id -un)|g; s|%rootdn%|$manager_dn|g" \
    -e "s|%ds_passwd%|$hash|g; s|%ldapi_enabled%|on|g; s|%ldapi%|$dir/ldapi|g" \
    -e "s|%ldapi_autobind%|on|g; s|%ds_suffix%|${suffixes[0]}|g" \
    -e "/^nsslapd-port: /a nsslapd-listenhost: 127.0.0.1\\
nsslapd-security: off\\
nsslapd-sizelimit: -1\\
nsslapd-timelimit: -1\\
nsslapd-errorlog-level: 0" \
    -e "/^nsslapd-backend-implement: /a nsslapd-db-durable-transaction: $durable\\
nsslapd-cache-autosize: 0\\
nsslapd-dbcachesize: 33554432" \
    "$template_dir/template-dse.ldif"
  i=0
  for suffix in "${suffixes[@]}"; do
    backend_config "$dir" "b$i" "$suffix"
    i=$((i + 1))
  done
}

# Writes the configuration of the database $2 holding the suffix $3: the backend, its
# mapping tree entry, and the indexes beyond the package's default ones. Every entry ends with
# an empty line (the server's reader refuses two in a row).
backend_config() {
  local dir="$1" backend="$2" suffix="$3" name
  cat <<EOF
dn: cn=$backend,cn=ldbm database,cn=plugins,cn=config
objectClass: top
objectClass: extensibleObject
objectClass: nsBackendInstance
cn: $backend
nsslapd-suffix: $suffix
nsslapd-directory: $dir/db/$backend
nsslapd-cachememsize: 33554432

dn: cn="$suffix",cn=mapping tree,cn=config
objectClass: top
objectClass: extensibleObject
objectClass: nsMappingTree
cn: "$suffix"
nsslapd-state: backend
nsslapd-backend: $backend

EOF
  for name in "${indexed[@]}"; do
    printf 'dn: cn=%s,cn=index,cn=%s,cn=ldbm database,cn=plugins,cn=config\n' "$name" "$backend"
    printf 'objectClass: top\nobjectClass: nsIndex\ncn: %s\n' "$name"
    printf 'nsSystemIndex: false\nnsIndexType: eq\n\n'
  done
}

# Sets the port in dse.ldif (the server rewrites the file, so this edits the current one).
set_port() {
  local dir="$1" port="$2"
  sed -i -e "s|^nsslapd-port: .*|nsslapd-port: $port|" "$dir/config/dse.ldif"
}

pid_file() {
  echo "$1/run/pid"
}

server_logs() {
  echo "$1/log/errors"
  echo "$1/ns-slapd.log"
}

# -d 0 keeps it in the foreground, so its process number is known; setsid keeps the caller's
# terminal signals away from it.
spawn() {
  local dir="$1" port="$2"
  set_port "$dir" "$port"
  : >"$dir/ns-slapd.log"
  : >"$dir/log/errors"
  (close_inherited; exec setsid "$server_bin" -D "$dir/config" -i "$dir/run/pid" -d 0) \
    </dev/null >>"$dir/ns-slapd.log" 2>&1 &
  pid=$!
}

port_taken() {
  grep -q "Address already in use\|Can't bind to\|Cannot bind" "$1/log/errors" "$1/ns-slapd.log"
}

# Starts ns-slapd on the folder's instance and waits until it answers; sets pid and port.
launch_server() {
  # The server of the folder does not run (start made it, restart stopped it), so its locks
  # are stale: one a killed server left names a process that may still be a zombie, which the
  # server would take for itself running.
  rm -f "$1/lock/server/"* "$1/run/pid"
  launch ns-slapd "$1" "$2"
}

# Makes the instance's folders and its configuration from the templates.
make_instance() {
  local dir="$1" hash="$2" sub
  for sub in config/schema db dbhome log run lock tmp bak ldif instance; do
    mkdir -p "$dir/$sub"
  done
  cp "$config_source/slapd-collations.conf" "$config_source/certmap.conf" "$dir/config/"
  cp "$top/examples/ldap/98larkspur.ldif" "$dir/config/schema/"
  # Port 0 until launch picks one.
  write_config "$dir" 0 "$hash" >"$dir/config/dse.ldif"
}

# Loads the --load files with ldif2db while the server is down, each entry into the database
# of its suffix.
load_offline() {
  local dir="$1" file i
  mkdir -p "$dir/load"
  for file in "${loads[@]}"; do split_by_suffix "$file" "$dir/load" || die "cannot load $file"; done
  for ((i = 0; i < ${#suffixes[@]}; i++)); do
    [ -f "$dir/load/$i.ldif" ] || continue
    if ! "$server_bin" ldif2db -D "$dir/config" -n "b$i" -q -i "$dir/load/$i.ldif" \
      >"$dir/ldif2db.log" 2>&1; then
      cat "$dir/ldif2db.log" >&2
      die "ldif2db refused the entries of ${suffixes[i]}"
    fi
  done
  rm -rf "$dir/load"
}

cmd_start() {
  local dir="${1:-}"
  [ -n "$dir" ] || usage
  shift
  suffixes=()
  loads=()
  local password_source="" opt
  fixed_port=""
  replica_of=""
  nosync=FALSE
  owner_pid=""
  owner_start=""
  while [ $# -gt 0 ]; do
    opt="$1"
    case "$opt" in
      --nosync) nosync=TRUE; shift; continue ;;
      --suffix | --load | --owner-pid | --port | --password-file | --replica-of)
        [ $# -ge 2 ] || die "$opt needs a value" ;;
      --server-id | --peer) die "$opt: this script sets up no multi-supplier replication" ;;
      *) die "unknown option $opt" ;;
    esac
    case "$opt" in
      --suffix) suffixes+=("$2") ;;
      --load) absolute_load "$2" ;;
      --owner-pid) owner_pid="$2" ;;
      --port) fixed_port="$2" ;;
      --password-file) [ -r "$2" ] || die "cannot read $2"; password_source="$2" ;;
      --replica-of) replica_of="$2" ;;
    esac
    shift 2
  done
  [ ${#suffixes[@]} -gt 0 ] || suffixes=("${default_suffixes[@]}")
  check_start_options
  if [ -n "$replica_of" ]; then
    [[ "$replica_of" =~ ^ldap://127\.0\.0\.1:[0-9]+/?$ ]] ||
      die "bad supplier URL $replica_of (ldap://127.0.0.1:PORT)"
    [ -n "$password_source" ] || die "--replica-of needs the supplier's --password-file"
  fi
  local suffix
  for suffix in "${suffixes[@]}"; do
    [[ "$suffix" != *'|'* && "$suffix" != *'\'* && "$suffix" != *'&'* ]] || die "bad suffix $suffix"
  done
  [ -x "$server_bin" ] || die "389-ds-base is not installed (scripts/install-deps.sh installs it)"

  umask 077
  dir="$(make_folder "$dir")"
  # The paths go into sed expressions and dse.ldif as they are.
  [[ "$dir" =~ ^[A-Za-z0-9._/-]+$ ]] || die "the folder's path holds characters other than letters, digits and ._-/: $dir"
  INSTANCE="larkspur-$(od -An -tu2 -N2 /dev/urandom | tr -d ' ')"
  make_passwords "$dir" "$password_source"
  rm -f "$dir/reader-password"
  make_instance "$dir" "$(password_hash "$dir/password")"
  [ ${#loads[@]} -eq 0 ] || load_offline "$dir"

  {
    env_line SUFFIX_LIST "${suffixes[*]}"
    env_line OWNER_PID "$owner_pid"
    env_line OWNER_START "$owner_start"
    env_line INSTANCE "$INSTANCE"
  } >"$dir/settings"
  launch_server "$dir" "$fixed_port"
  echo "PORT_FIXED='$port'" >>"$dir/settings"
  write_env "$dir"
  watch_owner "$dir"
  [ -z "$replica_of" ] || replicate_from "$dir" "${replica_of%/}"
}

# The consumer's side of each replicated suffix $2...: the replication manager the supplier
# binds as, and a read-only replica that refers writes to the supplier $1.
consumer_config() {
  local supplier="$1" hash="$2" suffix
  shift 2
  cat <<EOF
dn: cn=replication manager,cn=config
objectClass: top
objectClass: person
cn: replication manager
sn: replication manager
userPassword: $hash

EOF
  for suffix in "$@"; do
    cat <<EOF
dn: cn=replica,cn="$suffix",cn=mapping tree,cn=config
objectClass: top
objectClass: nsds5replica
objectClass: extensibleObject
cn: replica
nsDS5ReplicaRoot: $suffix
nsDS5ReplicaType: 2
nsDS5Flags: 0
nsDS5ReplicaId: 65535
nsDS5ReplicaBindDN: cn=replication manager,cn=config
nsds5ReplicaReferral: $supplier

EOF
  done
}

# The supplier's replica of suffix $1 (id 1, with a changelog).
supplier_replica() {
  cat <<EOF
dn: cn=replica,cn="$1",cn=mapping tree,cn=config
objectClass: top
objectClass: nsds5replica
objectClass: extensibleObject
cn: replica
nsDS5ReplicaRoot: $1
nsDS5ReplicaType: 3
nsDS5Flags: 1
nsDS5ReplicaId: 1

EOF
}

# The supplier's agreement that pushes suffix $1 to this server (the file $2 holds the
# password), starting with a total update.
supplier_agreement() {
  cat <<EOF
dn: cn=to-$INSTANCE,cn=replica,cn="$1",cn=mapping tree,cn=config
objectClass: top
objectClass: nsds5replicationagreement
cn: to-$INSTANCE
nsDS5ReplicaHost: 127.0.0.1
nsDS5ReplicaPort: $port
nsDS5ReplicaBindDN: cn=replication manager,cn=config
nsDS5ReplicaBindMethod: SIMPLE
nsDS5ReplicaTransportInfo: LDAP
nsDS5ReplicaCredentials: $(cat "$2")
nsDS5ReplicaRoot: $1
nsds5BeginReplicaRefresh: start

EOF
}

# Makes this running server a read-only consumer of the 389 supplier at URL $2, for each suffix
# that holds entries there.
replicate_from() {
  local dir="$1" supplier="$2" suffix status replicated=()
  local at_supplier=(-x -D "$manager_dn" -y "$dir/password" -H "$supplier")
  for suffix in "${suffixes[@]}"; do
    status=0
    ldapsearch "${at_supplier[@]}" -LLL -b "$suffix" -s base 1.1 >/dev/null 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then replicated+=("$suffix"); fi
  done
  [ ${#replicated[@]} -gt 0 ] || die "the supplier $supplier holds none of the suffixes"
  consumer_config "$supplier" "$(password_hash "$dir/password")" "${replicated[@]}" |
    as_manager "$dir" ldapadd >"$dir/replication.log" 2>&1 ||
    { cat "$dir/replication.log" >&2; die "this server refused to become a consumer"; }
  for suffix in "${replicated[@]}"; do
    # A supplier may be one already (of another consumer): 68 is alreadyExists.
    status=0
    supplier_replica "$suffix" | ldapadd "${at_supplier[@]}" >>"$dir/replication.log" 2>&1 ||
      status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 68 ] ||
      { cat "$dir/replication.log" >&2; die "the supplier refused a replica of $suffix"; }
    supplier_agreement "$suffix" "$dir/password" |
      ldapadd "${at_supplier[@]}" >>"$dir/replication.log" 2>&1 ||
      { cat "$dir/replication.log" >&2; die "the supplier refused an agreement for $suffix"; }
  done
}

case "${1:-}" in
  start) shift; cmd_start "$@" ;;
  restart | stop | kill | load | wipe | watch) common_command "$@" ;;
  *) usage ;;
esac
