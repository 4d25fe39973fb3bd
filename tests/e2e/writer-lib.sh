# The end-to-end scripts drive the writer through the functions the demo uses too.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/writer-lib.sh"
