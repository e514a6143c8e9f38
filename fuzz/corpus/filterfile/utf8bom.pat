<S>é
x