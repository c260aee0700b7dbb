# The Windows cases, sourced by cli_test.sh for kvconvert.exe after the shared rows, with their
# helpers and counters: the habits a Windows program must have, each as the system shows it.
