// placeholder until the tablebase access lands
