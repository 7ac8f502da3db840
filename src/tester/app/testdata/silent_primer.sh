#!/bin/sh
# Stands in for primer in a test of the tester: takes its commands and never
# answers.
exec sleep 300
