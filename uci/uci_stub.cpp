// placeholder until the command loop lands
