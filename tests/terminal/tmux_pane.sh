#!/usr/bin/env bash
# Runs the program in a tmux pane for the terminal tests, under job control as an interactive
# shell runs it: waits for one Enter (so that the test watches the output from the first byte),
# notes the terminal's settings before and after and when stopped, and the exit status.
#
#   tmux_pane.sh FOLDER PROGRAM
#
# Files in FOLDER: before, after, stopped (stty -g), status (the exit status, 128 + signal).
set -m
# A shell killed itself on the Ctrl+C that killed its job, without the trap.
trap true INT
cd "$1"
read -r go
stty -g > before
"$2"
s=$?
# 148: stopped by Ctrl+Z; the test's Enter stands for fg.
while [ $s = 148 ]; do
    stty -g > s && mv s stopped
    read -r go
    rm stopped
    fg
    s=$?
done
stty -g > after
echo $s > s && mv s status
exec sleep 1000
