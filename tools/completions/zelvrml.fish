# fish completion of zelvrml: commands, options, their values and file names.
set -l commands info check convert render gallery help
complete -c zelvrml -f
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -a info -d 'summarise files'
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -a check -d 'say whether files load'
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -a convert -d 'convert files'
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -a render -d 'draw files to PNG pictures'
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -a gallery -d 'a web page of the files'
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -a help -d 'the help of a command'
complete -c zelvrml -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the versions'
complete -c zelvrml -n "__fish_seen_subcommand_from help" -a "info check convert render gallery"

# Every command that reads files.
set -l reading info check convert render gallery
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -s h -l help -d 'show the help'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -l strict -d 'read with the exact profile'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -l all-warnings -d 'list every warning'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -s q -l quiet -d 'errors only'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -s v -l verbose -d 'every warning and the timings'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -l fail-on-warning -d 'exit status 1 after a warning'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -l files-from -r -F -d 'read the inputs from a file'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -l shard -x -d "this run's share K/N"
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -s j -l jobs -x -d 'files worked on at once'
complete -c zelvrml -n "__fish_seen_subcommand_from $reading" -a "(__fish_complete_suffix .wrl .wrz .gz .vrml .iv)"

complete -c zelvrml -n "__fish_seen_subcommand_from info check convert render" -l json -d 'one JSON object per file'
complete -c zelvrml -n "__fish_seen_subcommand_from info convert" -l unit -x -a "m mm" -d 'length unit of the files'
complete -c zelvrml -n "__fish_seen_subcommand_from convert render gallery" -l out-dir -x -a "(__fish_complete_directories)" -d 'folder for the outputs'
complete -c zelvrml -n "__fish_seen_subcommand_from convert render" -l keep-tree -x -a "(__fish_complete_directories)" -d 'outputs keep their paths under this folder'
complete -c zelvrml -n "__fish_seen_subcommand_from convert render" -l skip-existing -d 'leave existing outputs alone'

complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l format -x -a "wrl vrml glb gltf obj stl ply" -d 'format of the outputs'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l allow-empty -d 'write outputs that hold nothing'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l up -x -a "y z" -d 'up axis of the files'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l no-names -d 'VRML: no DEF names of the scene'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l edges -d 'VRML: save the edges too'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l texture-files -d 'VRML: texture images as files'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -l separate-buffer -d '.gltf: the buffer in a .bin'
complete -c zelvrml -n "__fish_seen_subcommand_from convert" -a "(__fish_complete_suffix .glb .gltf .obj .stl .ply)"

complete -c zelvrml -n "__fish_seen_subcommand_from render" -l size -x -d 'picture size WxH'
complete -c zelvrml -n "__fish_seen_subcommand_from render" -l view -x -a "iso front back left right top bottom file" -d 'the view'
complete -c zelvrml -n "__fish_seen_subcommand_from render" -l background -x -d 'background colour RRGGBB'
complete -c zelvrml -n "__fish_seen_subcommand_from render" -l edges -d 'draw the outline edges'
complete -c zelvrml -n "__fish_seen_subcommand_from render" -l light-offset -d 'the headlight off the view axis'
complete -c zelvrml -n "__fish_seen_subcommand_from render" -a "(__fish_complete_suffix .png)"
