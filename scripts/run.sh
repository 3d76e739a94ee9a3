#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dvojstopa.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" --target dvojstopa
exec "$root/build/dvojstopa"
