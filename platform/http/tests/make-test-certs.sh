#!/usr/bin/env bash
# Makes the throw-away certificates of the HTTPS tests in the folder $1:
#   ca.pem                      the test authority the client is told to trust
#   server.pem / server.key     127.0.0.1 and localhost, signed by that authority
#   wrongname.pem / wrongname.key  signed by that authority for another host name
#   selfsigned.pem / selfsigned.key  127.0.0.1, signed by nobody the client trusts
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 3650 -subj "/CN=Loopback Test Authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

leaf() { # name, subjectAltName
  key "$1.key"
  openssl req -new -key "$1.key" -out "$work/$1.csr" -subj "/CN=$1"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -CAserial "$work/ca.srl" \
    -out "$1.pem" -days 3650 -extfile "$work/$1.ext" 2>/dev/null
}
leaf server "IP:127.0.0.1,DNS:localhost"
leaf wrongname "DNS:wrong-name.test"

key selfsigned.key
openssl req -x509 -new -key selfsigned.key -out selfsigned.pem -days 3650 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
rm -f ca.key
