#!/usr/bin/env bash
# The shell's conventions for interrupts, end to end: a signal velmo-render was started with
# ignored (nohup's SIGHUP, the SIGINT of a script's background job) stays ignored, and a render
# that an interrupt stopped ends by that signal, so that a shell's loop of renders stops with it.
# usage: shell_conventions.sh WORK_DIR MODULE -- RENDER_COMMAND...
# Each render is held by state, never by the encoder's speed: it dumps its frames into a FIFO that
# the script holds open and reads nothing from until the case lets it go, so that it cannot end
# before then. How each one ended (a signal, or an exit and its status) is read by a wrapper that
# waits for it. VELMO_PYTHON, when set, is the interpreter that runs the wrapper.
set -uo pipefail
if [ -n "${VELMO_PYTHON:-}" ]; then python3() { "$VELMO_PYTHON" "$@"; }; fi
work=$1 module=$2
shift 2
[ "$1" = "--" ] && shift
render=("$@" --module "$module" --size 64x64 --sound none)
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
case_name=''

fail() { echo "FAIL [$case_name] $*"; failures=$((failures + 1)); }
# Each wait ends at this deadline, far beyond what it takes on two busy processors or under the
# emulator: past it, the case fails saying what never came.
deadline=120
# within WHAT CONDITION...: waits until the command CONDITION succeeds (its output dropped); past
# the deadline the case fails with "WHAT within N s" and the status is 1.
within() {
  local what=$1 end=$((SECONDS + deadline))
  shift
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$end" ]; then
      fail "$what within $deadline s"
      return 1
    fi
    sleep 0.1
  done
}
# The frames of a movie, as ffprobe counts them.
frames_of() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of default=noprint_wrappers=1:nokey=1 "$1" 2>/dev/null
}
# interrupted_right SIGNAL LOG OUT: the last line of LOG says that SIGNAL stopped the render of 40
# frames and that OUT holds the frames it does, and nothing says a second interrupt came.
interrupted_right() {
  local line held
  line=$(tail -n 1 "$2")
  if [[ $line =~ ^"velmo-render: interrupted by $1: the movie holds the first "([0-9]+)" of 40 frames, written to $3"(;|$) ]]; then
    held=${BASH_REMATCH[1]}
  elif [[ $line =~ ^"velmo-render: interrupted by $1: the movie holds the first frame of 40, written to $3"(;|$) ]]; then
    held=1
  else
    fail "last line: $line"
    return
  fi
  [ "$(frames_of "$3")" = "$held" ] || fail "$3 holds $(frames_of "$3") frames: $line"
  ! grep -q "interrupted again" "$2" || fail "a second interrupt was taken: $(cat "$2")"
}
# Whether the module has begun the movie OUT (its unfinished file is there).
begun() { compgen -G "$1.velmo-*.tmp"; }
# Whether the process PID holds signal N pending (its own or its threads' shared set).
pending() {
  local line mask
  while IFS= read -r line; do
    case $line in SigPnd:* | ShdPnd:*) mask=${line#*:}; (( 0x${mask//[[:space:]]/} & (1 << ($2 - 1)) )) && return 0 ;; esac
  done <"/proc/$1/status"
  return 1
}
taken() { ! pending "$@"; }

# told NAME COMMAND...: starts COMMAND in the background through a wrapper that writes its id to
# NAME.pid at once and, once it has ended, how it ended to NAME.how: "signal N" or "exit N". The
# wrapper is sent no signal, and is in no group that is sent one.
teller='import os, subprocess, sys
p = subprocess.Popen(sys.argv[3:])
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write("%d\n" % p.pid)
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
r = p.wait()
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write("signal %d\n" % -r if r < 0 else "exit %d\n" % r)
os.rename(sys.argv[2] + ".tmp", sys.argv[2])'
told() {
  local name=$1
  shift
  rm -f "$name.pid" "$name.how"
  python3 -c "$teller" "$name.pid" "$name.how" "$@" 3>&- 4>&- &
  within "no id of the command of $name" test -s "$name.pid" || return 1
  read -r pid <"$name.pid"
}
# how_ended NAME: how the command told NAME ended, once it has (empty past the deadline).
how_ended() {
  how=''
  within "the end of the command of $1" test -s "$1.how" && read -r how <"$1.how"
}

# hold FIFO: makes FIFO, held open on descriptor 3 (the script's alone: no command it starts has
# it), so that a render's dump into it finds a reader and waits once the FIFO is full. let_go
# FIFO: reads what it holds from then on, to its end.
hold() {
  rm -f "$1"
  mkfifo "$1" && exec 3<>"$1"
}
let_go() {
  exec 5<"$1"  # at once: the script's own descriptor is a writer
  cat <&5 >/dev/null 3>&- 4>&- 5<&- &
  exec 3>&- 5<&-
}

# Every render below starts with the three interrupts at their defaults, whatever the runner of
# the test inherited, and then has them as the case sets them.
defaults=(env --default-signal=INT,TERM,HUP)

# Under nohup, a SIGHUP is ignored: the render goes on to its end, the whole movie, status 0.
case_name=nohup
hold nohup.fifo
if told nohup "${defaults[@]}" nohup "${render[@]}" --frames 40 --dump-source nohup.fifo nohup.mov \
    >nohup.log 2>&1 && within "velmo-render never began nohup.mov" begun nohup.mov; then
  kill -HUP "$pid"
  let_go nohup.fifo
  how_ended nohup
  [ "$how" = "exit 0" ] || { fail "it ended by $how:"; cat nohup.log; }
  [ "$(frames_of nohup.mov)" = 40 ] || fail "nohup.mov holds $(frames_of nohup.mov) frames, not 40"
  case $(tail -n 1 nohup.log) in "velmo-render: wrote nohup.mov: 40 frames, "*) ;; *) fail "last line: $(tail -n 1 nohup.log)" ;; esac
fi
exec 3>&-

# A script's background render (sh starts it with SIGINT ignored) goes on when Ctrl-C's signal
# goes to the script's process group: the script stops, the render ends its whole movie, status 0.
case_name=background_job
hold background.fifo
rm -f background.status
"${defaults[@]}" setsid sh -c '("$@" >background.log 2>&1; echo $? >background.status) & wait' sh \
  "${render[@]}" --frames 40 --dump-source background.fifo background.mov 3>&- &
group=$!
if within "velmo-render never began background.mov" begun background.mov; then
  kill -INT -- "-$group"
  let_go background.fifo
  if within "the background render never ended" test -s background.status; then
    [ "$(cat background.status)" = 0 ] || { fail "status $(cat background.status):"; cat background.log; }
    [ "$(frames_of background.mov)" = 40 ] || fail "background.mov holds $(frames_of background.mov) frames, not 40"
  fi
fi
wait "$group"
exec 3>&-

# Under nohup, SIGTERM then SIGHUP a second and more later: the end of one interrupt, by SIGTERM.
# The render is held after the SIGTERM too: its stderr is a FIFO that the script fills first, so
# that the acknowledgement waits for the script to read it, while the SIGHUP comes.
case_name=nohup_term_then_hup
hold term.fifo
rm -f term.err
mkfifo term.err && exec 4<>term.err
if told term "${defaults[@]}" nohup "${render[@]}" --quiet --frames 40 --dump-source term.fifo term.mov \
    >/dev/null 2>term.err && within "velmo-render never began term.mov" begun term.mov; then
  dd if=/dev/zero of=term.err bs=4096 count=64 oflag=nonblock status=none 2>/dev/null
  dd if=/dev/zero of=term.err bs=1 count=4096 oflag=nonblock status=none 2>/dev/null
  kill -TERM "$pid"
  within "velmo-render never took the SIGTERM" taken "$pid" 15 && sleep 1.2
  kill -HUP "$pid"
  tr -d '\000' <term.err >term.log 3>&- 4>&- &
  exec 4>&-
  let_go term.fifo
  how_ended term
  wait
  [ "$how" = "signal 15" ] || { fail "it ended by $how:"; cat term.log; }
  interrupted_right SIGTERM term.log term.mov
fi
exec 3>&- 4>&-

# A loop of three renders in bash, sent Ctrl-C's signal during the first: the first closes its
# movie and ends by the signal, and bash, which sees that, stops the loop there.
case_name=loop
hold loop.fifo
rm -f loop_a.mov loop_b.mov loop_c.mov loop.done
if told loop "${defaults[@]}" setsid bash -c 'for f in a b c; do
      if [ "$f" = a ]; then dump=(--dump-source loop.fifo); else dump=(); fi
      "$@" --frames 40 "${dump[@]}" "loop_$f.mov" >>loop.log 2>&1
    done
    echo done >loop.done' bash "${render[@]}" && within "velmo-render never began loop_a.mov" begun loop_a.mov; then
  kill -INT -- "-$pid"
  how_ended loop
  let_go loop.fifo
  [ "$how" = "signal 2" ] || { fail "the loop ended by $how:"; cat loop.log; }
  [ ! -e loop_b.mov ] && [ ! -e loop_c.mov ] && [ ! -e loop.done ] || fail "the loop went on: $(ls loop_*)"
  interrupted_right SIGINT loop.log loop_a.mov
fi
exec 3>&-
wait

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all shell convention cases passed"
