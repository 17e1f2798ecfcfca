import sys

from zelvrml.batch import main

if __name__ == "__main__":
    sys.exit(main())
