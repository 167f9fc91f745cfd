#!/usr/bin/env bash
# The real windows under Xvfb with a window manager (openbox), as a user on a
# small or scaled screen sees them: whole-screen pictures of the main window,
# the project editor and the pattern dialog at 1024x600 (scale 1) and on a
# 1280x800 screen at scale 2.
#   tests/ui/tools/screens.sh <build dir> <picture folder>
# Needs xvfb, openbox and the ui_main_screenshots target built.
set -euo pipefail
build=$1
pictures=$2
tool="$build/tests/ui/ui_main_screenshots"
mkdir -p "$pictures"

shoot() { # <screen> <scale> <name>
  local display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 "$1x24" -nolisten tcp &
  local xvfb=$!
  sleep 1
  DISPLAY=$display openbox &
  local wm=$!
  sleep 1
  local status=0
  DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$2 "$tool" "$pictures" screen "$3" ||
    status=$?
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  return "$status"
}

shoot 1024x600 1 small
shoot 1280x800 2 scale2
