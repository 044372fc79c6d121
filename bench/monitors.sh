# The monitors a benchmark script runs side by side, sourced by
# side_by_side.sh and terminal_latency.sh.

# name_monitors RESERVED_NAME... -- [NAME=]BINARY...
# Fills monitor_names (in the order given) and monitor_binary (name to
# binary, made absolute). A binary without a name is vandrel, vandrel2, ...;
# a name must be lower case, and none of the reserved ones (the script's own
# programs). Returns 1 on a name that breaks these rules.
name_monitors() {
    local reserved=() name binary i
    while (($# > 0)) && [[ $1 != -- ]]; do
        reserved+=("$1")
        shift
    done
    shift
    declare -gA monitor_binary=()
    monitor_names=()
    i=0
    for binary in "$@"; do
        name=vandrel
        ((i == 0)) || name=vandrel$((i + 1))
        if [[ $binary == *=* ]]; then
            name=${binary%%=*}
            binary=${binary#*=}
        fi
        [[ $name =~ ^[a-z][a-z0-9_-]*$ && " ${reserved[*]} " != *" $name "* ]] || return 1
        monitor_binary[$name]=$(realpath -m -- "$binary")
        monitor_names+=("$name")
        i=$((i + 1))
    done
}

# require_built SCRIPT BUILD_DIR BINARY...: stops the script when one of them
# is not there to run.
require_built() {
    local script=$1 build=$2 binary
    shift 2
    for binary in "$@"; do
        if [[ ! -x $binary ]]; then
            echo "$script: $binary is missing; build it first (cmake --build $build)" >&2
            exit 1
        fi
    done
}
