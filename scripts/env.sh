# Sourced by the run scripts. Node keeps its own list of certificate authorities; let it
# also trust the system's, so npm works behind a proxy whose authority the system trusts.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r /etc/ssl/certs/ca-certificates.crt ]; then
  export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
