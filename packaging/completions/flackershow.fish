# fish completion for flackershow.
# The option list is checked against flackershow --help by the tests.

complete -c flackershow -f
complete -c flackershow -l window -d 'use the window and nothing else'
complete -c flackershow -l terminal -d 'use the terminal and nothing else'
complete -c flackershow -l fullscreen -d 'start the window in desktop fullscreen'
complete -c flackershow -l scale -x -a '1 2 3 4 5 6 7 8' -d 'window N x 350 pixels high at 4:3'
complete -c flackershow -l no-title -d 'no title page: the candle burns at once'
complete -c flackershow -l root -d 'draw in the screensaver window, else in the root window'
complete -c flackershow -l window-id -x -d 'draw in the X window ID'
complete -c flackershow -o root -d 'as --root'
complete -c flackershow -o window-id -x -d 'as --window-id'
complete -c flackershow -s h -l help -d 'show the help and end'
complete -c flackershow -l version -d 'show the version and end'
