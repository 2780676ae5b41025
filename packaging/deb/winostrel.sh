#!/bin/sh
# The control panel finds ..\data\ and ..\skins\base\ from its working folder.
cd /usr/lib/winostrel/bin || exit 1
exec ./winostrel "$@"
