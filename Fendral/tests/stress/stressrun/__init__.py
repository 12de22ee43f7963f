"""The stress run, one module per part:

    model      the typed-level rules and the state the program should show
    texts      texts to type and to paste
    actions    the action list, drawn in full from the seed
    driver     Driver: starts the program, runs the list, checks after each
               action; its parts are mixins, one module each:
    plumbing     real input (xdotool), the selections (xclip), one pixel
    reading      the looks learnt at start, the barrier, boxes, the text
    acting       one action performed
    checking     the state read back and checked against the model
    scenarios  fixed action lists in place of the random one
"""
