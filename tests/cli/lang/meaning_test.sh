#!/usr/bin/env bash
# (being written)
echo "0 passed, 0 failed"
