# bash completion of zelvrml: commands, options, their values and file names.
_zelvrml() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="info check convert render gallery help"
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      info | check | convert | render | gallery | help)
        command=${words[i]}
        break
        ;;
    esac
  done

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local common="--strict --all-warnings -q --quiet -v --verbose --fail-on-warning -h --help"
  local batch="--files-from --shard -j --jobs"
  local options inputs="@(wrl|WRL|wrz|WRZ|gz|vrml|VRML|iv)"
  case $command in
    info) options="$common $batch --json --unit" ;;
    check) options="$common $batch --json" ;;
    convert)
      options="$common $batch --skip-existing --format --out-dir --keep-tree --json"
      options+=" --allow-empty --up --no-names --edges --texture-files --separate-buffer --unit"
      inputs="@(wrl|WRL|wrz|WRZ|gz|vrml|VRML|iv|glb|gltf|obj|stl|ply)"
      ;;
    render)
      options="$common $batch --skip-existing --size --view --background --edges --light-offset --out-dir"
      options+=" --keep-tree --json"
      inputs="@(wrl|WRL|wrz|WRZ|gz|vrml|VRML|iv|png|PNG)"
      ;;
    gallery) options="$common $batch --out-dir" ;;
    help)
      COMPREPLY=($(compgen -W "info check convert render gallery" -- "$cur"))
      return
      ;;
  esac

  case $prev in
    --unit)
      COMPREPLY=($(compgen -W "m mm" -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "wrl vrml glb gltf obj stl ply" -- "$cur"))
      return
      ;;
    --up)
      COMPREPLY=($(compgen -W "y z" -- "$cur"))
      return
      ;;
    --view)
      COMPREPLY=($(compgen -W "iso front back left right top bottom file" -- "$cur"))
      return
      ;;
    --out-dir | --keep-tree)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --files-from)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --shard | -j | --jobs | --size | --background)
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$cur") $(shopt -s extglob; compgen -f -X "!*.$inputs" -- "$cur"))
}
complete -o filenames -F _zelvrml zelvrml
