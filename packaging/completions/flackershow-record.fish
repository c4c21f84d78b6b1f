# fish completion for flackershow-record.
# The option list is checked against flackershow-record --help by the tests.

complete -c flackershow-record -f
complete -c flackershow-record -l start -x -d 'time of day the clock starts at (HH:MM:SS)'
complete -c flackershow-record -l key -x -d 'TICK:KEY, type KEY at TICK'
complete -c flackershow-record -l frames -x -d 'frames to write, e.g. 1,5,100-120'
complete -c flackershow-record -l until -x -d 'stop after frame N'
complete -c flackershow-record -l out -x -a '(__fish_complete_directories)' -d 'where the PNG frames go'
complete -c flackershow-record -l aspect -d 'pictures at 1280 x 960'
complete -c flackershow-record -l gif -r -F -d 'the frames as an animated GIF'
complete -c flackershow-record -l video -r -F -d 'the frames as a video (.mp4, .webm)'
complete -c flackershow-record -l video-height -x -d 'the video height, 350 to 2160'
complete -c flackershow-record -l with-title -d 'start the GIF and the video with the title page'
complete -c flackershow-record -l title -r -F -d 'the title page as text'
complete -c flackershow-record -l title-png -r -F -d 'the title page as a picture'
complete -c flackershow-record -l trace -r -F -d 'CSV of the state after every frame'
complete -c flackershow-record -l quiet -d 'no progress line'
complete -c flackershow-record -s h -l help -d 'show the help and end'
complete -c flackershow-record -l version -d 'show the version and end'
