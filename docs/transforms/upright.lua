plate()
